#!/usr/bin/env bash
# Builds a small network of namespaces for one test program, runs the program
# in the client namespace and removes everything again, whatever happens.
#
#   lab.sh run [--responder PATH] -- PROGRAM [ARGS...]
#
#   client --- r1 --- r2 --- r3 --- target (+ dnsmasq, + responder behind a TUN)
#
# Two more names enter the client's network with a name server that never
# answers: PREFIX-deaddns (1 s, one attempt) and PREFIX-stuckdns (5 s, two).
#
# Addresses come only from 198.18.0.0/15 and, for IPv6, from the documentation
# prefix 2001:db8::/32; there is no default route anywhere and every link is a
# veth pair created inside the namespaces themselves.
set -uo pipefail

SKIP=77
die_or_skip() {  # message: skip without root, but never under CI
    if [ -n "${CI:-}" ]; then
        echo "lab: FAILED: $1 (CI is set, so the lab tests may not be skipped)" >&2
        exit 1
    fi
    echo "lab: SKIPPED: $1" >&2
    exit $SKIP
}

usage() { echo "usage: lab.sh run [--responder PATH] -- PROGRAM [ARGS...]" >&2; exit 2; }

[ "${1:-}" = run ] || usage
shift
RESPONDER=""
while [ $# -gt 0 ]; do
    case "$1" in
        --responder) RESPONDER=$2; shift 2 ;;
        --) shift; break ;;
        *) usage ;;
    esac
done
[ $# -gt 0 ] || usage

[ "$(id -u)" -eq 0 ] || die_or_skip "the network lab needs root (network namespaces, nftables, TUN)"
for tool in ip nft dnsmasq setpriv ping traceroute; do
    command -v "$tool" >/dev/null 2>&1 || die_or_skip "the network lab needs '$tool'"
done

# Labs whose script was killed outright (no trap ran) are removed here.
for ns in $(ip netns list 2>/dev/null | awk '{print $1}'); do
    if [[ $ns =~ ^ps([0-9]+)-(client|r1|r2|r3|target|deaddns|stuckdns)$ ]] && ! kill -0 "${BASH_REMATCH[1]}" 2>/dev/null; then
        for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
        ip netns del "$ns" 2>/dev/null
        rm -rf "/etc/netns/$ns" "/tmp/ps${BASH_REMATCH[1]}-lab."*
    fi
done

P="ps$$"                      # unique per run: two labs can coexist
NS=("$P-client" "$P-r1" "$P-r2" "$P-r3" "$P-target")
ALIASES=("$P-deaddns" "$P-stuckdns")   # the client's network under other names
TMP=$(mktemp -d "/tmp/$P-lab.XXXXXX")

# ---------------------------------------------------------------- teardown
teardown() {
    local ns pid i
    trap - EXIT INT TERM HUP
    for ns in "${NS[@]}"; do
        for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -TERM "$pid" 2>/dev/null; done
    done
    for ns in "${NS[@]}"; do
        for i in $(seq 1 50); do  # up to 5 s for the processes to go
            [ -z "$(ip netns pids "$ns" 2>/dev/null)" ] && break
            sleep 0.1
        done
        for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
    done
    for ns in "${ALIASES[@]}" "${NS[@]}"; do
        ip netns del "$ns" 2>/dev/null
        rm -rf "/etc/netns/$ns"
    done
    rm -rf "$TMP"
}
trap teardown EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

fail() { echo "lab: setup failed: $*" >&2; exit 1; }
x() { "$@" || fail "$*"; }   # a setup step that must succeed
in_ns() { local ns=$1; shift; ip netns exec "$ns" "$@"; }

# ---------------------------------------------------------------- addresses
CLIENT=198.18.1.2;  R1_IN=198.18.1.1
R1_OUT=198.18.2.1;  R2_IN=198.18.2.2
R2_OUT=198.18.3.1;  R3_IN=198.18.3.2
R3_OUT=198.18.4.1;  TARGET=198.18.4.2
NONAME=198.18.4.3                        # answers echo, no PTR record
MULTI1=198.18.4.5;  MULTI2=198.18.4.6    # the two A records of one name
LONGADDR=198.18.4.7                      # A record of a name longer than 64 characters
ARPFAIL=198.18.4.99                      # on r3's last link, nobody has it
SILENT=198.18.7.1                        # dropped at r3 without an answer
DEADDNS=198.18.7.53                      # a name server in that silence
RESP_NET=198.18.8                        # the responder's /24 behind the TUN
# IPv6 beside it, each link a /64 of the documentation prefix.
CLIENT6=2001:db8:1::2;  R1_IN6=2001:db8:1::1
R1_OUT6=2001:db8:2::1;  R2_IN6=2001:db8:2::2
R2_OUT6=2001:db8:3::1;  R3_IN6=2001:db8:3::2
R3_OUT6=2001:db8:4::1;  TARGET6=2001:db8:4::2
DUAL4=198.18.4.8;  DUAL6=2001:db8:4::8   # one name with both kinds of address
NDFAIL6=2001:db8:4::99                   # on r3's last link, nobody has it
SILENT6=2001:db8:7::1                    # dropped at r3 without an answer
LOOP6=2001:db8:5::1                      # sent round r2 and r3 until its hop limit runs out
DOMAIN=lab.test
LONGNAME="$(printf 'a%.0s' $(seq 40)).$(printf 'b%.0s' $(seq 20)).$DOMAIN"   # 70 characters

# ---------------------------------------------------------------- namespaces
for ns in "${NS[@]}"; do
    x ip netns add "$ns"
    x mkdir -p "/etc/netns/$ns"
    printf '127.0.0.1 localhost\n' > "/etc/netns/$ns/hosts"
    printf 'nameserver %s\noptions timeout:1 attempts:2\n' "$TARGET" > "/etc/netns/$ns/resolv.conf"
    printf 'hosts: files dns\n' > "/etc/netns/$ns/nsswitch.conf"
    x ip -n "$ns" link set lo up
    in_ns "$ns" sysctl -q -w net.ipv4.icmp_ratelimit=0 net.ipv4.icmp_ratemask=0 \
        net.ipv4.icmp_msgs_burst=100000 net.ipv4.icmp_msgs_per_sec=100000 \
        net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.default.rp_filter=0 >/dev/null \
        || fail "sysctl in $ns"
    # Addresses work at once (no duplicate detection), errors are never held
    # back, and nothing configures itself from router advertisements.
    in_ns "$ns" sysctl -q -w net.ipv6.conf.all.disable_ipv6=0 net.ipv6.conf.default.disable_ipv6=0 \
        net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0 \
        net.ipv6.conf.all.dad_transmits=0 net.ipv6.conf.default.dad_transmits=0 \
        net.ipv6.conf.all.accept_ra=0 net.ipv6.conf.default.accept_ra=0 \
        net.ipv6.icmp.ratelimit=0 >/dev/null \
        || fail "IPv6 sysctl in $ns"
done
# A name with two addresses must give them in one order: rank the first higher
# than the resolver's default table (a precedence line replaces that table).
if [ -e /etc/gai.conf ]; then
    printf 'precedence ::1/128 50\nprecedence ::/0 40\nprecedence 2002::/16 30\nprecedence ::/96 20\nprecedence ::ffff:0:0/96 10\nprecedence ::ffff:%s/128 60\n' \
        "$MULTI1" > "/etc/netns/$P-client/gai.conf"
fi
# The empty host name resolves this computer's own name: give it the client's address.
printf '127.0.0.1 localhost\n%s %s\n' "$CLIENT" "$(hostname)" > "/etc/netns/$P-client/hosts"
x in_ns "$P-client" sysctl -q -w "net.ipv4.ping_group_range=0 2147483647"
for ns in "$P-r1" "$P-r2" "$P-r3" "$P-target"; do
    x in_ns "$ns" sysctl -q -w net.ipv4.ip_forward=1 net.ipv6.conf.all.forwarding=1
done

link() {  # nsA ifA addrA addr6A nsB ifB addrB addr6B: a veth pair made inside nsA, peer straight into nsB
    x ip -n "$1" link add "$2" type veth peer name "$6" netns "$5"
    x ip -n "$1" addr add "$3/24" dev "$2"
    x ip -n "$5" addr add "$7/24" dev "$6"
    x ip -n "$1" addr add "$4/64" dev "$2" nodad
    x ip -n "$5" addr add "$8/64" dev "$6" nodad
    x ip -n "$1" link set "$2" up
    x ip -n "$5" link set "$6" up
}
link "$P-client" eth0 "$CLIENT" "$CLIENT6" "$P-r1" west "$R1_IN" "$R1_IN6"
link "$P-r1" east "$R1_OUT" "$R1_OUT6" "$P-r2" west "$R2_IN" "$R2_IN6"
link "$P-r2" east "$R2_OUT" "$R2_OUT6" "$P-r3" west "$R3_IN" "$R3_IN6"
link "$P-r3" east "$R3_OUT" "$R3_OUT6" "$P-target" eth0 "$TARGET" "$TARGET6"
for a in "$NONAME" "$MULTI1" "$MULTI2" "$DUAL4"; do x ip -n "$P-target" addr add "$a/24" dev eth0; done
x ip -n "$P-target" addr add "$DUAL6/64" dev eth0 nodad

# Only lab routes: the whole lab range towards the target, the client side back.
x ip -n "$P-client" route add 198.18.0.0/15 via "$R1_IN"
x ip -n "$P-r1" route add 198.18.0.0/15 via "$R2_IN"
x ip -n "$P-r2" route add 198.18.0.0/15 via "$R3_IN"
x ip -n "$P-r2" route add 198.18.1.0/24 via "$R1_OUT"
x ip -n "$P-r3" route add 198.18.0.0/15 via "$TARGET"
x ip -n "$P-r3" route add 198.18.1.0/24 via "$R2_OUT"
x ip -n "$P-r3" route add 198.18.2.0/24 via "$R2_OUT"
x ip -n "$P-target" route add 198.18.0.0/15 via "$R3_OUT"

# The same for IPv6: the lab's prefix towards the target, the client side back,
# and one /64 that r2 and r3 hand to each other for ever.
x ip -n "$P-client" -6 route add 2001:db8::/32 via "$R1_IN6"
x ip -n "$P-r1" -6 route add 2001:db8::/32 via "$R2_IN6"
x ip -n "$P-r2" -6 route add 2001:db8::/32 via "$R3_IN6"
x ip -n "$P-r2" -6 route add 2001:db8:1::/64 via "$R1_OUT6"
x ip -n "$P-r3" -6 route add 2001:db8::/32 via "$TARGET6"
x ip -n "$P-r3" -6 route add 2001:db8:1::/64 via "$R2_OUT6"
x ip -n "$P-r3" -6 route add 2001:db8:2::/64 via "$R2_OUT6"
x ip -n "$P-r3" -6 route add 2001:db8:5::/64 via "$R2_OUT6"
x ip -n "$P-target" -6 route add 2001:db8::/32 via "$R3_OUT6"

# A missing host on r3's last link is reported well inside the echo timeout.
x in_ns "$P-r3" sysctl -q -w net.ipv4.neigh.east.mcast_solicit=1 \
    net.ipv4.neigh.east.ucast_solicit=1 net.ipv4.neigh.east.app_solicit=0 \
    net.ipv4.neigh.east.retrans_time_ms=200 \
    net.ipv6.neigh.east.mcast_solicit=1 net.ipv6.neigh.east.ucast_solicit=1 \
    net.ipv6.neigh.east.app_solicit=0 net.ipv6.neigh.east.retrans_time_ms=200

# Error replies that tests need every time come from nftables rules at r3
# (route-type errors would be rate limited by the host's route.error_cost).
cat > "$TMP/r3.nft" <<EOF
table ip lab {
    chain forward {
        type filter hook forward priority 0; policy accept;
        ip daddr 198.18.6.1 reject with icmp type host-unreachable
        ip daddr 198.18.6.2 reject with icmp type net-unreachable
        ip daddr 198.18.6.3 reject with icmp type prot-unreachable
        ip daddr 198.18.6.4 reject with icmp type port-unreachable
        ip daddr 198.18.6.5 reject with icmp type net-prohibited
        ip daddr 198.18.6.6 reject with icmp type host-prohibited
        ip daddr 198.18.6.7 reject with icmp type admin-prohibited
        ip daddr 198.18.7.0/24 drop
    }
}
table ip6 lab {
    chain forward {
        type filter hook forward priority 0; policy accept;
        ip6 daddr 2001:db8:6::1 reject with icmpv6 type no-route
        ip6 daddr 2001:db8:6::2 reject with icmpv6 type admin-prohibited
        ip6 daddr 2001:db8:6::3 reject with icmpv6 type addr-unreachable
        ip6 daddr 2001:db8:6::4 reject with icmpv6 type port-unreachable
        ip6 daddr 2001:db8:6::5 reject with icmpv6 type policy-fail
        ip6 daddr 2001:db8:6::6 reject with icmpv6 type reject-route
        ip6 daddr 2001:db8:7::/64 drop
    }
}
EOF
x in_ns "$P-r3" nft -f "$TMP/r3.nft"

# A name server that never answers, for waits on the resolver: the same
# network as the client (a second name for its namespace, so that
# ip netns exec mounts other files over /etc), with the same hosts file.
for alias in "${ALIASES[@]}"; do
    x touch "/run/netns/$alias"
    x mount --bind "/run/netns/$P-client" "/run/netns/$alias"
    x cp -a "/etc/netns/$P-client" "/etc/netns/$alias"
done
printf 'nameserver %s\noptions timeout:1 attempts:1\n' "$DEADDNS" > "/etc/netns/$P-deaddns/resolv.conf"
printf 'nameserver %s\noptions timeout:5 attempts:2\n' "$DEADDNS" > "/etc/netns/$P-stuckdns/resolv.conf"

# ---------------------------------------------------------------- DNS
hr=(--host-record="r1.$DOMAIN,$R1_IN" --host-record="r2.$DOMAIN,$R2_IN"
    --host-record="r3.$DOMAIN,$R3_IN" --host-record="target.$DOMAIN,$TARGET"
    --host-record="multi.$DOMAIN,$MULTI1" --host-record="multi.$DOMAIN,$MULTI2"
    --host-record="$LONGNAME,$LONGADDR"
    --host-record="r1-6.$DOMAIN,$R1_IN6" --host-record="r2-6.$DOMAIN,$R2_IN6"
    --host-record="r3-6.$DOMAIN,$R3_IN6" --host-record="target6.$DOMAIN,$TARGET6"
    --host-record="dual.$DOMAIN,$DUAL4,$DUAL6")
( in_ns "$P-target" dnsmasq --keep-in-foreground --conf-file=/dev/null --no-resolv --no-hosts \
    --no-poll --listen-address="$TARGET" --bind-interfaces --port=53 --user=root \
    --pid-file="$TMP/dnsmasq.pid" --log-facility="$TMP/dnsmasq.log" \
    --local="/$DOMAIN/" --local=/18.198.in-addr.arpa/ --local=/19.198.in-addr.arpa/ \
    --local=/8.b.d.0.1.0.0.2.ip6.arpa/ \
    --local=/#/ "${hr[@]}" & )
ok=0
for i in $(seq 1 50); do  # up to 5 s for the server to answer
    if in_ns "$P-client" getent ahostsv4 "target.$DOMAIN" >/dev/null 2>&1; then ok=1; break; fi
    sleep 0.1
done
[ $ok -eq 1 ] || { cat "$TMP/dnsmasq.log" >&2; fail "dnsmasq does not answer"; }

# The first neighbour solicitation on a fresh link can go unanswered, which
# costs a second; pay it here rather than in a test's first IPv6 request.
for a in "$TARGET6" "$DUAL6"; do
    x in_ns "$P-client" ping -6 -n -q -c 1 -W 3 "$a" >/dev/null
done

# ---------------------------------------------------------------- responder
if [ -n "$RESPONDER" ]; then
    mkfifo "$TMP/ready"
    ( in_ns "$P-target" "$RESPONDER" --tun pstun0 --net "$RESP_NET.0" --lifetime 1800 >"$TMP/ready" & )
    read -r -t 10 line <"$TMP/ready" || fail "the responder did not start"
    [ "$line" = ready ] || fail "the responder said: $line"
    x ip -n "$P-target" link set pstun0 up
    x ip -n "$P-target" route add "$RESP_NET.0/24" dev pstun0
    in_ns "$P-target" sysctl -q -w net.ipv4.conf.pstun0.rp_filter=0 >/dev/null
fi

# ---------------------------------------------------------------- the program
in_ns "$P-client" env QT_QPA_PLATFORM=offscreen \
    LAB_PREFIX="$P" LAB_CLIENT_ADDR="$CLIENT" \
    LAB_R1_ADDR="$R1_IN" LAB_R2_ADDR="$R2_IN" LAB_R3_ADDR="$R3_IN" \
    LAB_TARGET_ADDR="$TARGET" LAB_TARGET_NAME="target.$DOMAIN" \
    LAB_R1_NAME="r1.$DOMAIN" LAB_R2_NAME="r2.$DOMAIN" LAB_R3_NAME="r3.$DOMAIN" \
    LAB_MULTI_NAME="multi.$DOMAIN" LAB_MULTI_FIRST="$MULTI1" LAB_MULTI_SECOND="$MULTI2" \
    LAB_NXDOMAIN_NAME="nosuch.$DOMAIN" LAB_NONAME_ADDR="$NONAME" \
    LAB_LONG_NAME="$LONGNAME" LAB_LONG_ADDR="$LONGADDR" \
    LAB_REJECT_ADDR=198.18.6.1 LAB_REJECT_NET_ADDR=198.18.6.2 LAB_REJECT_PROT_ADDR=198.18.6.3 \
    LAB_REJECT_PORT_ADDR=198.18.6.4 LAB_REJECT_NETPROHIB_ADDR=198.18.6.5 \
    LAB_REJECT_HOSTPROHIB_ADDR=198.18.6.6 LAB_REJECT_ADMIN_ADDR=198.18.6.7 \
    LAB_ARPFAIL_ADDR="$ARPFAIL" LAB_SILENT_ADDR="$SILENT" LAB_DNS_ADDR="$TARGET" \
    LAB_DEAD_DNS_NS="$P-deaddns" LAB_STUCK_DNS_NS="$P-stuckdns" LAB_DEAD_DNS_ADDR="$DEADDNS" \
    LAB_HOSTNAME="$(hostname)" LAB_RESPONDER_NET="$RESP_NET.0/24" \
    LAB_RESPONDER_ADDR="$RESP_NET.1" LAB_RESPONDER_DUP_ADDR="$RESP_NET.2" \
    LAB_RESPONDER_DAMAGED_ADDR="$RESP_NET.3" LAB_RESPONDER_FOREIGN_ADDR="$RESP_NET.4" \
    LAB_RESPONDER_WRONGSEQ_ADDR="$RESP_NET.5" LAB_RESPONDER_WRONGID_ADDR="$RESP_NET.6" \
    LAB_RESPONDER_TRUNCATED_ADDR="$RESP_NET.7" LAB_RESPONDER_OTHERPROTO_ADDR="$RESP_NET.8" \
    LAB_RESPONDER_OTHERSEQ_ERROR_ADDR="$RESP_NET.9" \
    LAB_RESPONDER_DELAY50_ADDR="$RESP_NET.50" \
    LAB_RESPONDER_DELAY26_ADDR="$RESP_NET.26" LAB_RESPONDER_DELAY28_ADDR="$RESP_NET.28" \
    LAB_CLIENT6_ADDR="$CLIENT6" LAB_TARGET6_ADDR="$TARGET6" LAB_TARGET6_NAME="target6.$DOMAIN" \
    LAB_R1_6_ADDR="$R1_IN6" LAB_R2_6_ADDR="$R2_IN6" LAB_R3_6_ADDR="$R3_IN6" \
    LAB_R1_6_NAME="r1-6.$DOMAIN" LAB_R2_6_NAME="r2-6.$DOMAIN" LAB_R3_6_NAME="r3-6.$DOMAIN" \
    LAB_DUAL_NAME="dual.$DOMAIN" LAB_DUAL4_ADDR="$DUAL4" LAB_DUAL6_ADDR="$DUAL6" \
    LAB_REJECT6_NOROUTE_ADDR=2001:db8:6::1 LAB_REJECT6_ADMIN_ADDR=2001:db8:6::2 \
    LAB_REJECT6_ADDR_ADDR=2001:db8:6::3 LAB_REJECT6_PORT_ADDR=2001:db8:6::4 \
    LAB_REJECT6_POLICY_ADDR=2001:db8:6::5 LAB_REJECT6_ROUTE_ADDR=2001:db8:6::6 \
    LAB_NDFAIL6_ADDR="$NDFAIL6" LAB_SILENT6_ADDR="$SILENT6" LAB_LOOP6_ADDR="$LOOP6" \
    "$@" &
# In the background, so that a signal reaches the trap at once and not only
# when the program ends; teardown ends the program with its namespace.
wait $!
status=$?
exit $status
