/*
 * Drives name resolution in both directions through a Harness whose resolver, reverse lookup and
 * tick source are fakes. The forward tests fill the fake host table and the host box first, then
 * lookUp() runs the lookup and shown() turns its result into the address text or the marker. The
 * fake records each name it is passed, so the tests can check the exact bytes and the number of
 * calls: two for a name that resolves, with the answer taken from the second. The reverse tests
 * call DNSLookup directly and check the bytes passed, the name returned and the ticks taken around
 * the call.
 */
#include "Fakes.h"

#include <gtest/gtest.h>

namespace {

using ps::Field;
using ps::fake::addr;
using ps::fake::address;
using ps::fake::Harness;

// shown() picks this text itself whenever found() is false, so comparing with it checks found()
// and not a text made by the lookup.
const QString kMarker = QStringLiteral("?.?.?.?");

// The host box looked up, as a run that goes on does it.
ps::HostLookup lookUp(Harness& h) {
    return h.control.names().vbGetHostByName(h.fields.texts[Field::Host], [] { return true; });
}
// The address box's text for what was found, as a run writes it.
QString shown(Harness& h, const ps::HostLookup& found) {
    return found.found() ? h.control.names().AddressText(found.target) : kMarker;
}

// Fills up with NUL bytes to 64, so "gw.lab" gets 58 of them. It is meant for names of at most 64
// bytes; the longer case below spells out its bytes instead.
QByteArray padded(const QByteArray& name) {
    return name + QByteArray(64 - name.size(), '\0');
}

struct BufferCase {
    const char* label;
    QString typed;
    QByteArray expected;  // the name buffer as the resolver gets it
};
// GoogleTest finds this by the type's namespace, so it has to stay beside BufferCase. Failures
// then show the label instead of raw bytes.
void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.label; }


class NameBuffer : public ::testing::TestWithParam<BufferCase> {};

TEST_P(NameBuffer, IsTrimmedAndPaddedTo64) {
    Harness h;
    h.fields.texts[Field::Host] = GetParam().typed;

    lookUp(h);

    // Without this check the loop below would pass on an empty record. No host is entered here, so
    // the lookup fails, but the name has been handed over by then.
    ASSERT_FALSE(h.sockets.lookedUp.empty());
    for (const QByteArray& passed : h.sockets.lookedUp) EXPECT_EQ(passed, GetParam().expected);
    EXPECT_EQ(h.control.names().HostBuffer.toLocal8Bit(), GetParam().expected);
}

// Fills the buffer to the last character, which leaves no room for a closing NUL.
const QString k64(64, u'a');
// The different last letter shows that the end of a long name arrives as well.
const QString k70 = QString(69, u'b') + u'c';

// In the last case padding counts 4 characters and adds 60 NULs, while the two-byte letter makes
// the name 5 bytes long, so 65 bytes are passed. padded() counts bytes and would add only 59,
// hence the written-out value. That case needs a UTF-8 locale. The labels become test names, so
// they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, NameBuffer,
    ::testing::Values(BufferCase{"blanks", QStringLiteral("  gw.lab  "), padded("gw.lab")},
                      BufferCase{"inner_blank_kept", QStringLiteral(" a b "), padded("a b")},
                      BufferCase{"empty", QString(), padded("")},
                      BufferCase{"only_blanks", QStringLiteral("    "), padded("")},
                      BufferCase{"exactly64", k64, k64.toLatin1()},
                      BufferCase{"blanks_around64", QStringLiteral("  ") + k64 + QStringLiteral(" "), k64.toLatin1()},
                      // longer than the buffer: handed over whole
                      BufferCase{"seventy", k70, k70.toLatin1()},
                      // padded by characters, then converted: 4 characters, 5 bytes
                      BufferCase{"local8bit", QStringLiteral("h\u00f6st"), QByteArray("h\xc3\xb6st") + QByteArray(60, '\0')}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(GetHostByName, ResolvesTwiceAndUsesTheFirstAddress) {
    Harness h;
    h.sockets.hosts["multi.lab"] = {address(10, 0, 0, 1), address(10, 0, 0, 2), address(10, 0, 0, 3)};
    h.fields.texts[Field::Host] = QStringLiteral("multi.lab");

    const ps::HostLookup found = lookUp(h);

    EXPECT_EQ(h.sockets.lookedUp.size(), 2u);
    EXPECT_EQ(shown(h, found), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(found.target, address(10, 0, 0, 1));
}

TEST(GetHostByName, ReadsTheEntryOfTheSecondCall) {
    Harness h;
    h.sockets.hosts["gw"] = {address(10, 0, 0, 1)};
    h.sockets.onLookup = [&](const QByteArray&) {
        if (h.sockets.lookedUp.size() == 2) h.sockets.hosts["gw"] = {address(10, 9, 9, 9)};
    };
    h.fields.texts[Field::Host] = QStringLiteral("gw");

    const ps::HostLookup found = lookUp(h);

    EXPECT_EQ(shown(h, found), QStringLiteral("10.9.9.9"));
    EXPECT_EQ(found.target, address(10, 9, 9, 9));
}

// Octets above 127 turn negative when read as signed bytes: 200 would show as -56 and 128 as -128.
TEST(GetHostByName, HighBytesShowUnsigned) {
    Harness h;
    h.sockets.hosts["big"] = {address(200, 255, 0, 128)};
    h.fields.texts[Field::Host] = QStringLiteral("big");
    const ps::HostLookup found = lookUp(h);
    EXPECT_EQ(shown(h, found), QStringLiteral("200.255.0.128"));
    EXPECT_EQ(found.target, address(200, 255, 0, 128));
}

// The octets sit where the number of digits changes: 9 and 10, 99 and 100. A zero must still give
// one digit.
TEST(DottedQuad, EachOctetInDecimalWithoutLeadingZeros) {
    const struct {
        std::uint32_t address;
        const char* text;
    } cases[] = {
        {addr(0, 0, 0, 0), "0.0.0.0"},
        {addr(9, 10, 99, 100), "9.10.99.100"},
        {addr(101, 110, 200, 255), "101.110.200.255"},
        {addr(127, 0, 0, 1), "127.0.0.1"},
    };
    for (const auto& c : cases) EXPECT_EQ(ps::dottedQuad(c.address), QString::fromLatin1(c.text)) << c.text;
}

struct FailureCase {
    const char* label;
    std::function<void(ps::fake::Sockets&)> setup;
    // The number of resolver calls expected before the lookup gives up: one if the first call
    // fails, two if the first succeeds.
    std::size_t lookups;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }


class NotResolved : public ::testing::TestWithParam<FailureCase> {};

TEST_P(NotResolved, ShowsTheMarkerAndKeepsTheTarget) {
    Harness h;
    GetParam().setup(h.sockets);
    h.fields.texts[Field::Host] = QStringLiteral("gw");
    // The address box holds a usable address, so a lookup that fell back on it would be noticed.
    h.fields.texts[Field::IP] = QStringLiteral("10.0.0.1");

    const ps::HostLookup found = lookUp(h);

    EXPECT_EQ(shown(h, found), kMarker);
    EXPECT_FALSE(found.found());
    EXPECT_TRUE(found.addresses.empty());
    EXPECT_EQ(h.sockets.lookedUp.size(), GetParam().lookups);
    // A failed lookup opens no message box by itself.
    EXPECT_TRUE(h.boxes.shown.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, NotResolved,
    ::testing::Values(FailureCase{"no_entry", [](ps::fake::Sockets&) {}, 1},
                      FailureCase{"second_call_fails",
                                  [](ps::fake::Sockets& s) {
                                      s.hosts["gw"] = {address(10, 0, 0, 9)};
                                      // The first call still answers and calls from the second on
                                      // fail, so the address seen by the first must not be used in
                                      // its place. An empty address list also takes two calls to
                                      // be reported.
                                      s.failFromCall["gw"] = 2;
                                  },
                                  2},
                      FailureCase{"empty_address_list", [](ps::fake::Sockets& s) { s.hosts["gw"] = {}; }, 2}),
    [](const auto& info) { return std::string(info.param.label); });

// Both lookups share one harness, so whatever the first success left behind is still there when
// the second name fails. The second result must not count as found because of it.
TEST(GetHostByName, FailureAfterSuccessKeepsTheEarlierTarget) {
    Harness h;
    h.sockets.hosts["gw"] = {address(10, 0, 0, 1)};
    h.fields.texts[Field::Host] = QStringLiteral("gw");
    ASSERT_EQ(lookUp(h).target, address(10, 0, 0, 1));

    h.fields.texts[Field::Host] = QStringLiteral("nowhere");
    const ps::HostLookup found = lookUp(h);

    EXPECT_EQ(shown(h, found), kMarker);
    EXPECT_FALSE(found.found());
}

TEST(DNSLookup, PassesTheTrimmedTextWithOneNul) {
    Harness h;
    h.reverse.names["10.0.0.1"] = "gw.lab";

    EXPECT_EQ(h.control.names().DNSLookup(QStringLiteral(" 10.0.0.1 ")).name, QStringLiteral("gw.lab"));

    ASSERT_EQ(h.reverse.passed.size(), 1u);
    // The length is given because a QByteArray built from the text alone would stop at the NUL: 8
    // characters and the NUL make 9.
    EXPECT_EQ(h.reverse.passed[0], QByteArray("10.0.0.1\0", 9));
}

TEST(DNSLookup, PassesAnyTextUnchecked) {
    Harness h;
    EXPECT_EQ(h.control.names().DNSLookup(QStringLiteral("not an address")).name, QString());
    EXPECT_EQ(h.control.names().DNSLookup(QString()).name, QString());
    ASSERT_EQ(h.reverse.passed.size(), 2u);
    EXPECT_EQ(h.reverse.passed[0], QByteArray("not an address\0", 15));
    // Empty text is passed on too, as a single NUL byte.
    EXPECT_EQ(h.reverse.passed[1], QByteArray("\0", 1));
}

TEST(DNSLookup, TicksBracketTheLookupEvenWithoutAName) {
    Harness h;
    h.ticks.values = {100, 250};
    // Starts at -1, a size the queue can never have, so a hook that did not run would fail the
    // check.
    int ticksAtLookup = -1;
    // Each tick read takes one value off the queue. One value left at this moment means that the
    // start tick was taken before the lookup and the end tick was not.
    h.reverse.onLookup = [&] { ticksAtLookup = int(h.ticks.values.size()); };

    const ps::ReverseName found = h.control.names().DNSLookup(QStringLiteral("10.0.0.7"));

    EXPECT_EQ(found.name, QString());
    EXPECT_EQ(ticksAtLookup, 1);  // the end is not yet taken during the lookup
    EXPECT_EQ(found.startTick, 100u);
    EXPECT_EQ(found.endTick, 250u);
}

// The two bytes c3 b6 are one letter in UTF-8. Reading them as Latin-1 would give two characters.
TEST(DNSLookup, ConvertsTheNameFromLocal8Bit) {
    Harness h;
    h.reverse.names["10.0.0.1"] = "h\xc3\xb6st.lab";
    EXPECT_EQ(h.control.names().DNSLookup(QStringLiteral("10.0.0.1")).name, QStringLiteral("h\u00f6st.lab"));
}

}  // namespace
