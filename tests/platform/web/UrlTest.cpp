/*
 * Checks the platform URL helpers. resolve joins a reference onto an absolute base, following the
 * standard reference-resolution examples, and refuses an empty or non-hierarchical base such as
 * about:blank. scheme reads a lower-cased scheme, or none. fromString accepts only well-formed
 * text. Each table-driven test streams its input into the failure message, so a broken case names
 * itself.
 */
#include <gtest/gtest.h>

#include "platform/web/Url.hpp"

namespace url = platform::url;

TEST(UrlTest, ResolvesReferencesLikeTheRfcExamples) {
    // The base has a path parameter and a query, so the cases show what each kind of reference
    // keeps: ?y keeps the path, #s keeps both path and query, and a path reference drops both.
    const std::string base = "http://a/b/c/d;p?q";
    const std::pair<const char*, const char*> cases[] = {
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g/"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"../g", "http://a/b/g"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"https://cdn.example.com/v.mp4", "https://cdn.example.com/v.mp4"},
    };
    for (auto& [ref, expected] : cases) EXPECT_EQ(url::resolve(base, ref).value_or("<none>"), expected) << ref;
}

TEST(UrlTest, EncodesSpacesAndRefusesWithoutAnAbsoluteBase) {
    EXPECT_EQ(url::resolve("http://h/p/", "my clip.mp4").value_or(""), "http://h/p/my%20clip.mp4");
    EXPECT_FALSE(url::resolve("", "a.mp4"));
    EXPECT_FALSE(url::resolve("about:blank", "a.mp4"));
}

TEST(UrlTest, SchemesAreReadInLowerCase) {
    EXPECT_EQ(url::scheme("HTTPS://x/"), "https");
    EXPECT_EQ(url::scheme("googlechrome://x"), "googlechrome");
    EXPECT_EQ(url::scheme("no scheme"), "");
    // A colon that comes after a slash does not end a scheme, so "/path:x" has none.
    EXPECT_EQ(url::scheme("/path:x"), "");
    EXPECT_TRUE(url::isHttpOrHttps("http://x"));
    EXPECT_FALSE(url::isHttpOrHttps("ftp://x"));
    EXPECT_FALSE(url::isHttpOrHttps("file:///etc/passwd"));
}

TEST(UrlTest, AddressesAreMadeOnlyFromWellFormedText) {
    const std::pair<const char*, bool> cases[] = {
        {"http://example.com/a?b=c#d", true},
        {"https://example.com/%E6%AF%94", true},
        {"page.html", true},
        {"", false},
        {"http://example.com/a b", false},
        {"http://example.com/比赛", false},
        {"http://example.com/%zz", false},
        {"http://example.com/%4", false},
        {"http://exa<mple>.com/", false},
        {"http://example.com/#a#b", false},
        {"http\\example", false},
    };
    for (auto& [text, ok] : cases) EXPECT_EQ(url::fromString(text).has_value(), ok) << text;
}
