// The parser's own cases, for what the web-platform-tests data does not cover: the error
// texts, input that is not UTF-8, file URLs with their Windows drive letters, and the accessors
// beyond the URL API's fields.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/base/url.h"

namespace {

using platform::HostKind;
using platform::Url;
using platform::url_parse;

// Turns a table's base column into an optional URL; a null pointer means no base. A base that does
// not parse is recorded as a test failure and the case then runs without one. ASSERT_TRUE cannot
// be used here, since it returns void.
std::optional<Url> parse_base(const char* base) {
  if (base == nullptr) return std::nullopt;
  auto parsed = url_parse(base);
  EXPECT_TRUE(parsed.has_value()) << "base " << base;
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

struct ErrorCase {
  const char* input;
  const char* base;
  const char* error;
};

TEST(UrlParse, ErrorTextSaysWhatIsWrong) {
  const ErrorCase cases[] = {
      {"foo", nullptr, "relative URL without a base"},
      {"/path?q", nullptr, "relative URL without a base"},
      {"", nullptr, "relative URL without a base"},
      {"//host/x", nullptr, "relative URL without a base"},
      {"1http://x/", nullptr, "invalid URL scheme"},
      {"ht tp://x/", nullptr, "invalid URL scheme"},
      {"://x", nullptr, "invalid URL scheme"},
      {"x", "mailto:someone", "relative URL with a cannot-be-a-base base"},
      {"http://", nullptr, "empty host"},
      {"http://user@/x", nullptr, "empty host"},
      {"http://:80/", nullptr, "empty host"},
      {"sc://:80/", nullptr, "empty host"},
      {"http://x:65536/", nullptr, "invalid port number"},
      {"http://x:8a/", nullptr, "invalid port number"},
      {"sc://x:-1/", nullptr, "invalid port number"},
      {"http://[::1/", nullptr, "invalid IPv6 address"},
      {"http://[1:2:3]/", nullptr, "invalid IPv6 address"},
      {"sc://[::1::2]/", nullptr, "invalid IPv6 address"},
      {"http://1.2.3.256/", nullptr, "invalid IPv4 address"},
      {"http://0x100000000/", nullptr, "invalid IPv4 address"},
      {"http://a b/", nullptr, "invalid domain character"},
      {"http://a%25b/", nullptr, "invalid domain character"},
      {"sc://a<b/", nullptr, "invalid domain character"},
      {"http://xn--a/", nullptr, "invalid international domain name"},
      {"http://%ff/", nullptr, "invalid international domain name"},
  };
  for (const ErrorCase& c : cases) {
    const auto base = parse_base(c.base);
    // The parser takes the base by pointer, with null for none; the optional above keeps the URL
    // alive for the call.
    const auto url = url_parse(c.input, base ? &*base : nullptr);
    ASSERT_FALSE(url.has_value()) << c.input << " parsed as " << url->href();
    EXPECT_EQ(url.error().message, c.error) << c.input;
  }
}

TEST(UrlParse, RefusesInputThatIsNotUtf8) {
  // The surrogate row encodes U+D800 and the "past U+10FFFF" row encodes 0x110000, the first value
  // out of range. The explicit length 4 in the opaque-path row counts "sc:" and the one stray
  // byte.
  const std::string cases[] = {
      "http://a/\xff",               // never a UTF-8 byte
      "http://\xc3/",                // lead byte without its continuation
      "http://a/?\xed\xa0\x80",      // a UTF-16 surrogate
      "http://a/#\xf4\x90\x80\x80",  // past U+10FFFF
      "http://a/\xe0\x80\xaf",       // overlong "/"
      "\xc0\xafhttp://a/",           // overlong, before the scheme
      std::string("sc:\x80", 4),     // stray continuation byte in an opaque path
      "http://u\xfe@a/",             // in the credentials
  };
  const auto base = url_parse("http://example.com/dir/");
  ASSERT_TRUE(base.has_value());
  for (const std::string& input : cases) {
    // The cast gives both list elements the same type, without which the loop's list could not be
    // deduced. A base must not change the outcome: with or without one, the encoding error is
    // reported ahead of any complaint about scheme or structure.
    for (const Url* b : {static_cast<const Url*>(nullptr), &*base}) {
      const auto url = url_parse(input, b);
      ASSERT_FALSE(url.has_value()) << input << " parsed as " << url->href();
      EXPECT_EQ(url.error().message, "invalid UTF-8");
    }
  }
  // Well-formed multi-byte sequences of every length still go through.
  const auto url = url_parse("http://a/\xc3\xa9\xe2\x82\xac\xf0\x9f\x92\xa9");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->pathname(), "/%C3%A9%E2%82%AC%F0%9F%92%A9");
}

// One input, an optional base and the expected serialization. The A-label test below shares this
// type but parses without looking at the base column.
struct HrefCase {
  const char* input;
  const char* base;
  const char* href;
};

// File URLs have rules of their own: backslashes count as slashes, "C|" becomes "C:", the host
// "localhost" is dropped, and a base of another scheme is ignored, as the "file:.." row with its
// http base shows.
TEST(UrlParse, FileUrlsAndWindowsDriveLetters) {
  const HrefCase cases[] = {
      {"file:///home/me/a.txt", nullptr, "file:///home/me/a.txt"},
      {"file:c:\\foo\\bar.html", "file:///tmp/mock/path", "file:///c:/foo/bar.html"},
      {"  File:c|////foo\\bar.html", "file:///tmp/mock/path", "file:///c:////foo/bar.html"},
      {"C|/foo/bar", "file:///tmp/mock/path", "file:///C:/foo/bar"},
      {"/C|\\foo\\bar", "file:///tmp/mock/path", "file:///C:/foo/bar"},
      {"//C|/foo/bar", "file:///tmp/mock/path", "file:///C:/foo/bar"},
      {"file://C|/", nullptr, "file:///C:/"},
      {"file:/C|/", nullptr, "file:///C:/"},
      {"//server/file", "file:///tmp/mock/path", "file://server/file"},
      {"\\\\server\\file", "file:///tmp/mock/path", "file://server/file"},
      {"/\\server/file", "file:///tmp/mock/path", "file://server/file"},
      {"test", "file:///tmp/mock/path", "file:///tmp/mock/test"},
      {"file:test", "file:///tmp/mock/path", "file:///tmp/mock/test"},
      {"?q", "file:///tmp/mock/path", "file:///tmp/mock/path?q"},
      {"#f", "file:///tmp/mock/path?q", "file:///tmp/mock/path?q#f"},
      {"//", "file:///tmp/mock/path", "file:///"},
      {"///test", "file:///tmp/mock/path", "file:///test"},
      {"file://test", nullptr, "file://test/"},
      {"file://localhost", nullptr, "file:///"},
      {"file://LocalHost/test", nullptr, "file:///test"},
      {"file://1.2.3.4/x", nullptr, "file://1.2.3.4/x"},
      {"file://[1::8]/C:/", nullptr, "file://[1::8]/C:/"},
      {"file:..", "http://www.example.com/test", "file:///"},
      {"file:a", "http://www.example.com/test", "file:///a"},
      {"file:?q=v", nullptr, "file:///?q=v"},
      {"file:#frag", nullptr, "file:///#frag"},
      // The drive letter is never popped off the path.
      {"file:///C:/a/../../..", nullptr, "file:///C:/"},
      {"file:///C:/..", nullptr, "file:///C:/"},
      {"..", "file:///C:/", "file:///C:/"},
      {"/", "file:///C:/a/b", "file:///C:/"},
      {"/x", "file://host/C:/a/b", "file://host/C:/x"},
      {"/D:/x", "file:///C:/a/b", "file:///D:/x"},
      {"C|", "file://host/dir/file", "file://host/C:"},
      {"C|#", "file://host/dir/file", "file://host/C:#"},
      {"C|/", "file://host/dir/file", "file://host/C:/"},
      {"C|x", "file://host/dir/file", "file://host/dir/C|x"},
      {"file://localhost//a//../..//", nullptr, "file://///"},
      {"file:/.//p", nullptr, "file:////p"},
      {"file:\\\\//", nullptr, "file:////"},
      // Only a drive letter in a path's first segment is normalized.
      {"file:///x/C|/y", nullptr, "file:///x/C|/y"},
  };
  for (const HrefCase& c : cases) {
    const auto base = parse_base(c.base);
    const auto url = url_parse(c.input, base ? &*base : nullptr);
    ASSERT_TRUE(url.has_value()) << c.input << ": " << url.error().message;
    EXPECT_EQ(url->href(), c.href) << c.input << " against " << (c.base ? c.base : "no base");
  }
  // The drive letter is recognized in the raw text, before percent-decoding, so these spellings
  // are treated as hosts. Decoding then yields a "|", which a domain may not contain; the last
  // input fails on its space.
  for (const char* input : {"file://%43%7C/", "file://%43|/", "file://C%7C/", "file://a b/"}) {
    EXPECT_FALSE(url_parse(input).has_value()) << input;
  }
}

TEST(UrlParse, FileHostsGoThroughDomainToAscii) {
  // Mathematical bold letters map to "localhost", which a file URL drops.
  const auto url = url_parse(
      "file://loC\xf0\x9d\x90\x80\xf0\x9d\x90\x8b\xf0\x9d\x90\x87\xf0\x9d\x90\xa8\xf0\x9d\x90\xac"
      "\xf0\x9d\x90\xad/usr/bin");
  ASSERT_TRUE(url.has_value()) << url.error().message;
  EXPECT_EQ(url->href(), "file:///usr/bin");
  // The check for "localhost" has to follow the mapping to ASCII. Done before it, the host would
  // stay in place as a Domain.
  EXPECT_EQ(url->host_kind(), HostKind::Empty);
}

TEST(UrlParse, ALabelsStandForTheirDecodedForm) {
  // Letter case in an A-label is folded, and the label must decode to something that maps back to
  // itself. The last two rows check this in both directions: the Unicode form produces the
  // A-label, and that A-label parses unchanged.
  const HrefCase ok[] = {
      {"http://XN--ZCA.com/", nullptr, "http://xn--zca.com/"},
      {"http://xn--TDA/", nullptr, "http://xn--tda/"},
      // IDNA2008 alone would refuse this A-label (its decoded form holds ","), though UTS #46
      // makes it from the Unicode form; both must parse the same.
      {"http://com,\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xbd\xa0\xe5\xa5\xbd/", nullptr,
       "http://xn--com,-yo6fa632pba/"},
      {"http://xn--com,-yo6fa632pba/", nullptr, "http://xn--com,-yo6fa632pba/"},
  };
  for (const HrefCase& c : ok) {
    const auto url = url_parse(c.input);
    ASSERT_TRUE(url.has_value()) << c.input << ": " << url.error().message;
    EXPECT_EQ(url->href(), c.href) << c.input;
  }
  // All of these share one message, so the text cannot tell which step refused the label; the
  // notes beside the rows are the record of that.
  const char* refused[] = {
      "http://xn--/",               // nothing to decode
      "http://xn--abc-/",           // decodes to ASCII only
      "http://xn--wca/",            // decodes to "\u00dc", which UTS #46 maps to lower case
      "http://xn--a-ccb/",          // decodes to "a" and a combining diaeresis: not NFC
      "http://xn--ab$$/",           // not Punycode
      "http://a.xn--99999999999/",  // past U+10FFFF
  };
  for (const char* input : refused) {
    const auto url = url_parse(input);
    ASSERT_FALSE(url.has_value()) << input << " parsed as " << url->href();
    EXPECT_EQ(url.error().message, "invalid international domain name") << input;
  }
}

TEST(UrlParse, InternationalHostsFollowUts46WithoutHyphenAndLengthRules) {
  // The resulting label exceeds the 63 characters DNS allows, and the parser is expected to accept
  // it anyway.
  const std::string u70 = [] {
    std::string s;
    for (int i = 0; i < 70; ++i) s += "\xc3\xbc";  // "ü" seventy times: 140 bytes, A-label of 76
    return s;
  }();
  // The fields are std::string because one row is assembled at run time. Its expected value
  // follows from Punycode: the first "ü" is written as "tda" and each of the other 69 as a single
  // "a", so the label has 4 + 3 + 69 = 76 characters. In the last row the ideographic full stop
  // separates labels just as "." does, so "a" stays ASCII and the second label alone is encoded.
  const struct {
    std::string input;
    std::string hostname;
  } ok[] = {
      {"http://\xe2\x98\x83/", "xn--n3h"},         // a symbol UTS #46 keeps, refused by IDNA2008
      {"http://-\xc3\xbc.com/", "xn----eha.com"},  // leading hyphen
      {"http://\xc3\xbc-.com/", "xn----dha.com"},  // trailing hyphen
      {"http://ab--\xc3\xbc/", "xn--ab---3ra"},    // hyphens in the third and fourth places
      {"http://" + u70 + ".de/", "xn--tda" + std::string(69, 'a') + ".de"},  // longer than DNS allows
      {"http://a\xe3\x80\x82\xc3\xbc/", "a.xn--tda"},                        // ideographic full stop
  };
  for (const auto& c : ok) {
    const auto url = url_parse(c.input);
    ASSERT_TRUE(url.has_value()) << c.input << ": " << url.error().message;
    EXPECT_EQ(url->hostname(), c.hostname) << c.input;
  }
  // Hyphen and length rules are relaxed, but these checks on a label's characters still apply.
  const char* refused[] = {
      "http://a\xd7\x90/",              // Bidi rule: Latin and Hebrew in one label
      "http://a\xe2\x80\x8d\xc3\xbc/",  // joiner rule: a zero width joiner after no virama
      "http://\xcc\x88o/",              // a label that starts with a combining mark
  };
  for (const char* input : refused) {
    const auto url = url_parse(input);
    ASSERT_FALSE(url.has_value()) << input << " parsed as " << url->href();
    EXPECT_EQ(url.error().message, "invalid international domain name") << input;
  }
}

struct KindCase {
  const char* input;
  HostKind kind;
  const char* hostname;
  bool opaque_path;
};

TEST(UrlAccessors, HostKindAndOpaquePath) {
  // In "0x7f.1" the first part is hexadecimal 127 and the last part fills the remaining three
  // bytes, which gives 127.0.0.1. A scheme the parser does not treat as special keeps its host as
  // written, so "Ex%41mple" is neither lower-cased nor decoded. The path is opaque when no slash
  // follows the scheme's colon, as in "mailto:a@b" and the bare "sc:".
  const KindCase cases[] = {
      {"http://EXAMPLE.com/", HostKind::Domain, "example.com", false},
      {"http://0x7f.1/", HostKind::IPv4, "127.0.0.1", false},
      {"http://[0:0::1]/", HostKind::IPv6, "[::1]", false},
      {"sc://Ex%41mple/", HostKind::Opaque, "Ex%41mple", false},
      {"sc://", HostKind::Empty, "", false},
      {"file:///x", HostKind::Empty, "", false},
      {"sc:/x", HostKind::None, "", false},
      {"mailto:a@b", HostKind::None, "", true},
      {"sc:", HostKind::None, "", true},
  };
  for (const KindCase& c : cases) {
    const auto url = url_parse(c.input);
    ASSERT_TRUE(url.has_value()) << c.input;
    EXPECT_EQ(url->host_kind(), c.kind) << c.input;
    EXPECT_EQ(url->hostname(), c.hostname) << c.input;
    EXPECT_EQ(url->has_opaque_path(), c.opaque_path) << c.input;
  }
}

// The default depends on the scheme: 443 is dropped for https, even when written "00443", but kept
// for ws, whose default is 80. Port 0 is a real value, so callers must test for nullopt and not
// for zero. A colon without digits counts as no port.
TEST(UrlAccessors, PortNumberIsUnsetForTheDefaultPort) {
  EXPECT_EQ(url_parse("http://a:8080/")->port_number(), 8080);
  EXPECT_EQ(url_parse("http://a:80/")->port_number(), std::nullopt);
  EXPECT_EQ(url_parse("https://a:00443/")->port_number(), std::nullopt);
  EXPECT_EQ(url_parse("ws://a:443/")->port_number(), 443);
  EXPECT_EQ(url_parse("sc://a:0/")->port_number(), 0);
  EXPECT_EQ(url_parse("sc://a:0/")->host(), "a:0");
  EXPECT_EQ(url_parse("http://a:/")->port_number(), std::nullopt);
}

TEST(UrlAccessors, EmptyQueryAndFragmentDifferFromNone) {
  const auto with = url_parse("http://a/p?#");
  ASSERT_TRUE(with.has_value());
  EXPECT_EQ(with->href(), "http://a/p?#");
  // Wrapping the empty text in an optional makes this a test for a value that is present and
  // empty, as opposed to nullopt.
  EXPECT_EQ(with->query(), std::optional<std::string_view>(""));
  EXPECT_EQ(with->fragment(), std::optional<std::string_view>(""));
  // search() and hash() give "" for an empty part, so code that has to tell "p?" from "p" must use
  // query() and fragment(), which also leave out the leading "?" and "#".
  EXPECT_EQ(with->search(), "");
  EXPECT_EQ(with->hash(), "");
  const auto without = url_parse("http://a/p");
  ASSERT_TRUE(without.has_value());
  EXPECT_EQ(without->query(), std::nullopt);
  EXPECT_EQ(without->fragment(), std::nullopt);
  // The same accessors work for a scheme that is not special, with credentials and a port in the
  // way.
  const auto full = url_parse("sc://u:pw@h:1/p?q=1#f");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->query(), std::optional<std::string_view>("q=1"));
  EXPECT_EQ(full->fragment(), std::optional<std::string_view>("f"));
  EXPECT_TRUE(full->has_credentials());
  EXPECT_FALSE(full->is_special());
}

TEST(UrlAccessors, DeepLinkOfTheShellsOwnScheme) {
  // Mixed case goes in to show that the scheme is lower-cased, so handlers can compare it with the
  // lower-case name. After "//" the word "space" is the host and not part of the path; it is
  // Opaque because the scheme is not special.
  const auto url = url_parse("BroVanite://space/abc?x=1");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->href(), "brovanite://space/abc?x=1");
  EXPECT_EQ(url->scheme(), "brovanite");
  EXPECT_EQ(url->host_kind(), HostKind::Opaque);
  // The origin is the text "null", the standard serialization of an opaque origin, so two such
  // links cannot be shown to share an origin by comparing it.
  EXPECT_EQ(url->origin(), "null");
}

}  // namespace
