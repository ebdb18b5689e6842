#include "app/ConfigurationInput.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/cli/ConnectionEditor.h"

namespace tidemark::cli {
namespace {

TEST(ConfigurationInput, NamesThatCannotBeFileNamesAreRefused)
{
    for (const std::string& name : {std::string{}, std::string("a/b"), std::string(".."), std::string("a\nb"),
                                    std::string("a\0b", 3), std::string("\xff"), std::string(201, 'x')})
        EXPECT_FALSE(checkedName(name)) << name;
    EXPECT_EQ(checkedName("Work %@ + 1"), "Work %@ + 1");
    EXPECT_EQ(checkedName("e\xCC\x81"), "\xC3\xA9");
}

TEST(ConfigurationInput, UrlsComeOutCanonical)
{
    const auto url = checkedUrl("HTTP://Files.Example/dav/a%20b");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "http://files.example/dav/a%20b");
    for (const char* text :
         {"", "files.example/dav", "ftp://files.example/", "http://", "http://h/a?b", "http://h/a#b"})
        EXPECT_FALSE(checkedUrl(text)) << text;
}

TEST(ConfigurationInput, AUrlWithAPasswordIsRefusedWithoutShowingIt)
{
    const auto url = checkedUrl("http://kim:sesame@h/");
    ASSERT_FALSE(url);
    EXPECT_THAT(url.error(), testing::Not(testing::HasSubstr("sesame")));
    EXPECT_TRUE(checkedUrl("http://h/kim@home"));
}

TEST(ConfigurationInput, AProxyIsAHostAndAPort)
{
    EXPECT_EQ(checkedProxy("proxy.example:8080")->host, "proxy.example");
    EXPECT_EQ(checkedProxy("[::1]:65535")->port, 65535);
    for (const char* text : {"", "proxy", "proxy:", ":80", "proxy:0", "proxy:65536", "::1:80", "http://proxy:80"})
        EXPECT_FALSE(checkedProxy(text)) << text;
    for (const char* text : {"kim:sesame@proxy:8080", "http://kim:sesame@proxy", "sesame@:8080"}) {
        const auto refused = checkedProxy(text);
        ASSERT_FALSE(refused) << text;
        EXPECT_THAT(refused.error(), testing::Not(testing::HasSubstr("sesame")));
    }
}

TEST(ConfigurationInput, FoldersComeOutAbsolute)
{
    EXPECT_EQ(checkedFolder("notes/", "/home/kim"), "/home/kim/notes");
    EXPECT_EQ(checkedFolder("../x//./y", "/home/kim"), "/home/x/y");
    EXPECT_EQ(checkedFolder("/", "/home/kim"), "/");
    EXPECT_FALSE(checkedFolder("", "/home/kim"));
    EXPECT_FALSE(checkedFolder("\xff", "/home/kim"));
}

TEST(ConfigurationInput, OneFolderLiesBelowAnotherByWholeNames)
{
    EXPECT_TRUE(isAtOrBelow("/a/b", "/a"));
    EXPECT_TRUE(isAtOrBelow("/a", "/a"));
    EXPECT_TRUE(isAtOrBelow("/a", "/"));
    EXPECT_FALSE(isAtOrBelow("/ab", "/a"));
    EXPECT_FALSE(isAtOrBelow("/a", "/a/b"));
}

} // namespace
} // namespace tidemark::cli
