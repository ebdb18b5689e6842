#include "app/SupportReport.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <fstream>

#include "app/LogFiles.h"
#include "config/BXSyncConfigManager.h"
#include "config/BXSyncGlobalConf.h"
#include "platform/Digest.h"
#include "platform/FileSystem.h"
#include "platform/UserDefaults.h"
#include "security/BXSyncPasswordManager.h"
#include "tests/support/TempTree.h"

namespace tidemark {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(SecretScrubber, KnownSecretsGoInEveryForm)
{
    SecretScrubber scrubber;
    scrubber.addSecret("p@ss word");
    scrubber.addSecret("p@ss word and more");
    scrubber.addSecret("ab");
    EXPECT_EQ(scrubber.scrub("x p@ss word y p@ss word and more z"), "x [removed] y [removed] z");
    EXPECT_EQ(scrubber.scrub("GET /p%40ss%20word"), "GET /[removed]");
    EXPECT_EQ(scrubber.scrub("stored " + BXSyncPasswordManager().encrypt("p@ss word")), "stored [removed]");
    EXPECT_EQ(scrubber.scrub("cab ab drab"), "cab [removed] drab");
}

TEST(SecretScrubber, WhatNamesASecretIsFollowedByNone)
{
    const SecretScrubber scrubber;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"at https://user:p@w@host/a and http://x@y", "at https://host/a and http://y"},
        {"https://user:pa/s?s@host:80/a b@c", "https://host:80/a b@c"},
        {"http://host:8080/a@b http://[::1]:80/a@b", "http://host:8080/a@b http://[::1]:80/a@b"},
        {"mail a@b.c, https://host/a@b", "mail a@b.c, https://host/a@b"},
        {"Proxy-Authorization: Basic abc", "Proxy-Authorization: [removed]"},
        {"set-cookie: a=b; path=/", "set-cookie: [removed]"},
        {"?Password=abc&x=1&token=", "?Password=[removed]&x=1&token="},
        {"passphrase: 'abc', next", "passphrase: '[removed]', next"},
        {"password=", "password="},
        {"://", "://"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(scrubber.scrub(text), expected);
}

struct SupportReportTest : ::testing::Test
{
    SupportReportTest()
    {
        BXSyncConf::setPasswordDelegate(&passwords);
        auto conf = std::make_shared<BXSyncConf>();
        conf->setName("Work");
        conf->setServerURL("ftp://urluser:urlpassword@server.test/folder?token=urltoken");
        conf->setSyncLogPath(tree.path("logs"));
        conf->setEncryptKey("the-encryption-key");
        conf->setLocalPath("/home/me/work");
        conf->info()->setUsername("login-user");
        conf->info()->setPassword("the-password");
        conf->info()->setProxyUsername("proxy-user");
        conf->info()->setProxyPassword("pp7");
        conf->info()->setProxyHost("urluser:urlpassword@proxy.test");
        store.save({{"Work", conf}});
    }
    ~SupportReportTest() override { BXSyncConf::setPasswordDelegate(nullptr); }

    SupportReport report() { return SupportReport({store, settings, {{"Widgets", "6.4"}}}); }
    /// Every file of the archive by its name.
    std::map<std::string, std::string> unpacked(const std::string& archive)
    {
        const auto target = tree.path("unpacked");
        const auto command = "python3 -m zipfile -e '" + archive + "' '" + target + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::map<std::string, std::string> files;
        for (const char* folder : {"", "configurations", "logs"}) {
            const auto entries = fs::listFolder(fs::joinPath(target, folder));
            for (const auto& entry : entries ? *entries : std::vector<fs::Entry>{})
                if (entry.attributes.kind == fs::FileKind::file) {
                    const auto name = *folder ? fs::joinPath(folder, entry.name) : entry.name;
                    files[name] = *fs::readFile(fs::joinPath(target, name));
                }
        }
        return files;
    }

    BXSyncPasswordManager passwords;
    test::TempTree tree;
    UserDefaults defaults{tree.path("defaults.plist")};
    BXSyncGlobalConf settings{defaults};
    BXSyncConfigManager store{tree.path("store")};
};

TEST_F(SupportReportTest, HoldsSettingsAndLogsButNoSecret)
{
    const std::vector<std::string> secrets = {
        "the-password",
        "the-encryption-key",
        "pp7",
        "urlpassword",
        "urluser",
        "urltoken",
        "login-user",
        "proxy-user",
        passwords.encrypt("the-password"),
        passwords.encrypt("the-encryption-key"),
    };
    std::string log;
    for (const auto& secret : secrets)
        log += "said " + secret + " and https://urluser:urlpassword@server.test/folder\n";
    // User names are secrets only where they stand in a URL or beside a password.
    log = "kept\n" + log.substr(0, log.find("said urlpassword"));
    const std::string pair = "login-user:the-password";
    log += "header " + base64Encode(std::as_bytes(std::span(pair))) + "\n";
    tree.write("logs/marlock_tidemark_Work_2026-11-15.log", log);
    tree.write("logs/marlock_tidemark_Workshop_2026-11-15.log", "another configuration's");
    tree.write("store/logs/tidemark_2026-11-14.log", "Authorization: Digest abc\nCRASH\n");

    const auto archive = tree.path("report.zip");
    const auto made = report();
    ASSERT_TRUE(made.save(archive));
    const auto files = unpacked(archive);
    ASSERT_EQ(files.size(), made.entries().size());
    EXPECT_EQ(files.size(), 5u);
    for (const auto& [name, text] : files)
        for (const auto& secret : secrets)
            EXPECT_THAT(text, Not(HasSubstr(secret))) << name;
    EXPECT_THAT(files.at("versions.txt"), HasSubstr("Widgets: 6.4"));
    EXPECT_THAT(files.at("settings.txt"), HasSubstr("reconnectLimit: 3"));
    const auto& configuration = files.at("configurations/Work.txt");
    EXPECT_THAT(configuration, HasSubstr("serverURL: server.test/folder\n"));
    EXPECT_THAT(configuration, HasSubstr("proxyHost: proxy.test\n"));
    EXPECT_THAT(configuration, HasSubstr("localPath: /home/me/work\n"));
    EXPECT_THAT(configuration, HasSubstr("not shown: username, password, proxyUsername, proxyPassword, encryptKey\n"));
    EXPECT_THAT(files.at("logs/marlock_tidemark_Work_2026-11-15.log"), HasSubstr("kept\nsaid [removed]"));
    EXPECT_EQ(files.at("logs/tidemark_2026-11-14.log"), "Authorization: [removed]\nCRASH\n");
    const auto entries = made.entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(made.preview(i), files.at(entries[i].name));
}

TEST_F(SupportReportTest, OfAHugeLogTheEndIsTaken)
{
    ASSERT_TRUE(fs::createFolders(tree.path("logs")));
    std::ofstream log(tree.path("logs") + "/marlock_tidemark_Work_2026-11-15.log");
    const std::string text = std::string(120, 'x') + " the-password\n";
    for (std::int64_t size = 0; size < SupportReport::longestLog + 10000;
         size += static_cast<std::int64_t>(text.size()))
        log << text;
    log << "end\n";
    log.close();
    const auto archive = tree.path("report.zip");
    ASSERT_TRUE(report().save(archive));
    const auto content = unpacked(archive).at("logs/marlock_tidemark_Work_2026-11-15.log");
    EXPECT_LT(content.size(), static_cast<std::size_t>(SupportReport::longestLog) + 1000);
    EXPECT_TRUE(content.ends_with("[removed]\nend\n"));
    EXPECT_THAT(content, Not(HasSubstr("password")));
    EXPECT_LE(report().preview(3, 1000).size(), 1010u);
}

TEST_F(SupportReportTest, FailureAndCancelLeaveWhatWasThere)
{
    EXPECT_FALSE(report().save(tree.path("none/report.zip")));
    const auto archive = tree.path("report.zip");
    tree.write("report.zip", "old");
    EXPECT_FALSE(report().save(archive, [] { return true; }));
    EXPECT_EQ(*fs::readFile(archive), "old");
    const auto left = fs::listFolder(tree.root());
    for (const auto& entry : *left)
        EXPECT_THAT(entry.name, Not(::testing::StartsWith("report.zip."))) << entry.name;
}

} // namespace
} // namespace tidemark
