/*
 * Scripted replacements for the network, the clock, the message boxes and the tree, which let the
 * engine run without a real network or window. The network fakes record a call first, then run the
 * test's hook, and only then choose a result, so a hook can still set the answer to the call it is
 * in. Results come from queues or maps that tests fill beforehand; an empty queue or a missing key
 * gives a fixed default. The tree keeps its nodes by key, with links in both directions that have
 * to agree.
 */
#include "Fakes.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace ps::fake {

std::uint32_t addr(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    const std::uint8_t bytes[4] = {a, b, c, d};
    std::uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
}

Address address(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return Address::v4(addr(a, b, c, d));
}

// Text that is not a plain IPv6 address gives a default Address. The scope is passed separately
// because inet_pton takes no zone suffix.
Address address6(const char* text, std::uint32_t scope) {
    Address::V6Bytes b{};
    if (inet_pton(AF_INET6, text, b.data()) != 1) return {};
    return Address::v6(b, scope);
}

EchoOutcome EchoOutcome::reply(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                               int status, int rttMs, int dataSize, int ttl) {
    return reply(address(a, b, c, d), status, rttMs, dataSize, ttl);
}

// Builds an answer with dataSize bytes of 'a'. The size must not be negative, as the cast would
// make it huge, and ttl is cut to eight bits. The microseconds are left for sendEcho to fill in.
EchoOutcome EchoOutcome::reply(const Address& from, int status, int rttMs, int dataSize, int ttl) {
    EchoAnswer answer;
    answer.from = from;
    answer.status = status;
    answer.roundTripMs = std::uint32_t(rttMs);
    answer.data.assign(std::size_t(dataSize), std::uint8_t('a'));
    answer.ttl = std::uint8_t(ttl);
    return EchoOutcome{answer};
}

void addLine(ResultSink& sink, const FormFields& form, ResultLine::Kind kind, const ResultRow& row,
             const QString& message, std::optional<EchoLine> echo) {
    // The address and host are read from the form at this moment, so a test has to set the boxes
    // before it adds the line.
    ResultLine line = resultLine(kind, row, message, form.text(Field::IP), form.text(Field::Host));
    line.echo = echo;
    sink.add(line);
}

IcmpHandle Icmp::create() {
    ++creates;
    return createResult;
}

// No answer means a timeout. For a scripted 2 ms the microseconds become 2000. The product is
// formed in 64 bits and capped, since from 4294968 ms on it no longer fits in 32 bits.
std::optional<EchoAnswer> Icmp::sendEcho(IcmpHandle handle, const Address& destination, std::uint8_t ttl,
                                         const QByteArray& payload, std::uint32_t timeoutMs) {
    EchoRequest r{handle, destination, payload, ttl, timeoutMs};
    requests.push_back(r);
    // Must come before the queue is read: hooks push the outcome for this same request.
    if (onRequest) onRequest(r);
    // A zero handle returns before the queue is touched, so the next outcome is kept for a later
    // request.
    if (handle == 0 || outcomes.empty()) return std::nullopt;
    EchoOutcome o = outcomes.front();
    outcomes.pop_front();
    // An answer scripted in milliseconds alone gets the microseconds that
    // agree with them, as every real path gives both.
    if (o.answer && o.answer->roundTripUs == 0)
        o.answer->roundTripUs = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(o.answer->roundTripMs) * 1000,
                                                                      std::numeric_limits<std::uint32_t>::max()));
    return o.answer;
}

int Icmp::close(IcmpHandle handle) {
    ++closes;
    closedHandles.push_back(handle);
    // Closing a zero handle fails whatever closeResult says, but it is still counted and recorded.
    return handle == 0 ? 0 : closeResult;
}

int Sockets::startup(std::uint16_t requestedVersion, WsaData& data) {
    ++startups;
    requestedVersions.push_back(requestedVersion);
    // Without a granted version the caller's record is left as it was, which is how a failed start
    // that writes nothing is played.
    if (grantedVersion) data.wVersion = *grantedVersion;
    return startupResult;
}

int Sockets::cleanup() {
    ++cleanups;
    // Queued results are used up one per call; after that cleanup succeeds with 0.
    if (cleanupResults.empty()) return 0;
    const int r = cleanupResults.front();
    cleanupResults.pop_front();
    return r;
}

std::optional<std::vector<Address>> Sockets::getHostByName(const QByteArray& nameBuffer) {
    lookedUp.push_back(nameBuffer);
    if (onLookup) onLookup(nameBuffer);
    // The buffer may be longer than the name, so it is cut at the first zero byte, or at its end
    // if there is none.
    const QByteArray name(nameBuffer.constData(), qsizetype(qstrnlen(nameBuffer.constData(), nameBuffer.size())));
    // This call is already in lookedUp and counts itself. With failFromCall at 2 the first lookup
    // of a name succeeds and the second and later ones fail.
    int calls = 0;
    for (const auto& b : lookedUp)
        if (QByteArray(b.constData(), qsizetype(qstrnlen(b.constData(), b.size()))) == name) ++calls;
    auto fail = failFromCall.find(name);
    if (fail != failFromCall.end() && calls >= fail->second) return std::nullopt;
    auto it = hosts.find(name);
    if (it == hosts.end()) return std::nullopt;
    return it->second;
}

std::uint32_t Sockets::inetAddr(const QByteArray& text) {
    inetAddrTexts.push_back(text);
    return ::inet_addr(text.constData());
}

bool Sockets::inetAton(const QByteArray& text) {
    in_addr a{};
    return ::inet_aton(text.constData(), &a) != 0;
}

Address Sockets::ipv6Literal(const QByteArray& text) {
    ipv6Texts.push_back(text);
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    // Only numeric text is accepted, so no name query can leave the machine.
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(text.constData(), nullptr, &hints, &list) != 0) return {};
    Address found;
    if (list && list->ai_family == AF_INET6) {
        sockaddr_in6 sa;
        std::memcpy(&sa, list->ai_addr, sizeof sa);
        Address::V6Bytes b;
        std::memcpy(b.data(), &sa.sin6_addr, 16);
        found = Address::v6(b, sa.sin6_scope_id);
    }
    // The list exists only when getaddrinfo succeeded; the failing path above has returned with
    // nothing to free.
    freeaddrinfo(list);
    return found;
}

QByteArray Sockets::zoneName(std::uint32_t scope) {
    auto it = zones.find(scope);
    return it == zones.end() ? QByteArray() : it->second;
}

QByteArray Reverse::getHost(QByteArray& addressText) {
    passed.push_back(addressText);
    if (onLookup) onLookup();
    // The key ends at the first zero byte, while passed keeps the whole buffer so that tests can
    // check its padding.
    const QByteArray key(addressText.constData(), qsizetype(qstrnlen(addressText.constData(), addressText.size())));
    auto it = names.find(key);
    return it == names.end() ? QByteArray() : it->second;
}

std::uint32_t Ticks::tickCount() {
    // Queued values go first and leave next alone; the stepping clock goes on from its old value
    // once they are used up.
    if (!values.empty()) {
        const std::uint32_t v = values.front();
        values.pop_front();
        return v;
    }
    const std::uint32_t v = next;
    next += step;
    return v;
}

void Boxes::show(const QString& text) {
    shown << text;
    // Runs while the box counts as open, after its text is recorded, so a test can see what had
    // not happened yet when the box appeared.
    if (onShow) onShow(text);
}

void Yielder::processEvents() {
    // Counted before the hook, so the first yield is call 1.
    ++calls;
    if (onYield) onYield(calls);
}

void End::endNow(int s) {
    // The first end wins; a later call does not change the recorded status.
    if (!status) status = s;
}

void Tree::remove(const QString& key) {
    auto it = nodes.find(key);
    if (it == nodes.end()) return;
    // A copy is needed: removing a child takes it out of this node's own list in nodes, which
    // would otherwise change under the loop.
    const Node n = *it;
    for (const QString& c : n.children) remove(c);
    // An empty parent key marks a top-level node, so the key is unlinked from top or from its
    // parent's children before the node goes.
    if (n.parent.isEmpty()) top.removeOne(key);
    else nodes[n.parent].children.removeOne(key);
    nodes.remove(key);
}

bool Tree::addTopLevel(const QString& key, const QString& text) {
    // A key in use is refused and counted, and the existing node keeps its text and children.
    if (nodes.contains(key)) {
        ++refusedAdds;
        return false;
    }
    nodes.insert(key, Node{key, text, {}, {}, {}, {}});
    top << key;
    return true;
}

bool Tree::addChild(const QString& parentKey, const QString& key, const QString& text) {
    // The parent is tested before nodes[parentKey] is used, as that would insert an empty node for
    // an unknown key.
    if (nodes.contains(key) || !nodes.contains(parentKey)) {
        ++refusedAdds;
        return false;
    }
    nodes.insert(key, Node{key, text, parentKey, {}, {}, {}});
    nodes[parentKey].children << key;
    return true;
}

bool Tree::addEchoLine(const QString& parentKey, const QString& key, const QString& text, const EchoLine& line) {
    // A refused line returns here and so does not enter the parent's totals.
    if (!addChild(parentKey, key, text)) return false;
    auto& totals = nodes[parentKey].totals;
    // Totals begin with the first echo line, so a branch that has none gives an empty totalsText
    // and not a row of zeros.
    if (!totals) totals.emplace();
    totals->add(line);
    return true;
}

QString Tree::totalsText(const QString& key) const {
    const auto it = nodes.find(key);
    return it != nodes.end() && it->totals ? it->totals->text() : QString();
}

namespace {
// Writes a node before its children, indented by two spaces per level, so the order of the output
// is the order in which the lines were added under their parent.
void walk(const Tree& t, const QString& key, int depth, bool wantKeys, QStringList& out) {
    const auto& n = t.nodes[key];
    out << QString(depth * 2, u' ') + (wantKeys ? n.key : n.text);
    for (const QString& c : n.children) walk(t, c, depth + 1, wantKeys, out);
}
}  // namespace

QStringList Tree::lines() const {
    QStringList out;
    for (const QString& k : top) walk(*this, k, 0, false, out);
    return out;
}

QStringList Tree::keys() const {
    QStringList out;
    for (const QString& k : top) walk(*this, k, 0, true, out);
    return out;
}

}  // namespace ps::fake
