#include "app/SecretScrubber.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>

#include "config/BXSyncConf.h"
#include "davclient/ASHttpConnectInfo.h"
#include "platform/Digest.h"
#include "platform/Url.h"
#include "security/BXSyncPasswordManager.h"

namespace tidemark {

namespace {

/// Below this a known secret counts only where it stands alone: "a" is a letter of every word.
constexpr std::size_t shortestAnywhere = 4;

/// What follows these up to the end of the line is secret.
constexpr std::array<std::string_view, 2> secretHeaders = {"authorization:", "cookie:"};
/// What follows these up to a blank or separator is secret.
constexpr std::array<std::string_view, 8> secretNames = {
    "password=", "password:", "passwd=", "passphrase=", "passphrase:", "secret=", "token=", "encryptkey="};

char lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

/// Where `word` (lower case) begins in `line` from `from` on, whatever the case there.
std::size_t findWord(std::string_view line, std::string_view word, std::size_t from)
{
    const auto found = std::search(line.begin() + static_cast<std::ptrdiff_t>(std::min(from, line.size())), line.end(),
                                   word.begin(), word.end(), [](char a, char b) { return lower(a) == b; });
    return found == line.end() ? std::string_view::npos : static_cast<std::size_t>(found - line.begin());
}

bool isWordByte(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || static_cast<unsigned char>(c) >= 0x80;
}

bool standsAlone(std::string_view line, std::size_t at, std::size_t length)
{
    const bool before = at > 0 && isWordByte(line[at - 1]);
    const bool after = at + length < line.size() && isWordByte(line[at + length]);
    return !before && !after;
}

/// Where the user part that begins at `at` ends, with its "@"; `at` where there is none.
std::size_t userEnd(std::string_view line, std::size_t at)
{
    const auto tokenEnd = std::min(line.find_first_of(" \t\"'<>", at), line.size());
    const auto token = line.substr(at, tokenEnd - at);
    const auto authority = token.substr(0, token.find_first_of("/?#"));
    const auto sign = authority.rfind('@');
    if (sign != std::string_view::npos) return at + sign + 1;
    // What follows the colon is no port: a password that holds a "/", unescaped.
    const auto colon = authority.starts_with('[') ? std::string_view::npos : authority.find(':');
    if (colon == std::string_view::npos) return at;
    const bool port = authority.find_first_not_of("0123456789", colon + 1) == std::string_view::npos;
    const auto later = token.rfind('@');
    return port || later == std::string_view::npos ? at : at + later + 1;
}

/// "scheme://user:password@host" loses what stands before the host. The user part reaches to the last "@" before the
/// path, as a password may hold one.
void takeOutUrlUsers(std::string& line)
{
    for (auto at = line.find("://"); at != std::string::npos; at = line.find("://", at)) {
        at += 3;
        line.erase(at, userEnd(line, at) - at);
    }
}

void takeOutHeaders(std::string& line)
{
    for (const auto header : secretHeaders) {
        auto at = findWord(line, header, 0);
        while (at != std::string_view::npos && at > 0 && isWordByte(line[at - 1]))
            at = findWord(line, header, at + 1);
        if (at == std::string_view::npos) continue;
        line.replace(at + header.size(), std::string::npos, " " + std::string(SecretScrubber::replacement));
    }
}

void takeOutNamed(std::string& line)
{
    for (const auto name : secretNames) {
        for (auto at = findWord(line, name, 0); at != std::string_view::npos; at = findWord(line, name, at)) {
            at += name.size();
            const auto begin = std::min(line.find_first_not_of(" \"'", at), line.size());
            const auto end = std::min(line.find_first_of(" \t&;,\"'<>", begin), line.size());
            if (end > begin) line.replace(begin, end - begin, SecretScrubber::replacement);
        }
    }
}

} // namespace

void SecretScrubber::addForm(std::string form)
{
    if (form.empty() || std::ranges::find(forms_, form) != forms_.end()) return;
    forms_.push_back(std::move(form));
    std::ranges::stable_sort(forms_, [](const auto& a, const auto& b) { return a.size() > b.size(); });
}

void SecretScrubber::addSecret(const std::string& secret)
{
    if (secret.empty()) return;
    addForm(secret);
    addForm(percentEncodeComponent(secret));
    addForm(BXSyncPasswordManager().encrypt(secret));
}

void SecretScrubber::addCredentials(const std::string& user, const std::string& password)
{
    if (password.empty()) return;
    addSecret(password);
    const auto pair = user + ":" + password;
    addForm(base64Encode(std::as_bytes(std::span(pair))));
}

void SecretScrubber::addSecretsOf(const BXSyncConf& conf)
{
    addCredentials(conf.info()->username(), conf.info()->password());
    addCredentials(conf.info()->proxyUsername(), conf.info()->proxyPassword());
    addSecret(conf.encryptKey());
}

void SecretScrubber::takeOutKnown(std::string& line) const
{
    for (const auto& form : forms_) {
        for (auto at = line.find(form); at != std::string::npos; at = line.find(form, at)) {
            if (form.size() < shortestAnywhere && !standsAlone(line, at, form.size())) {
                ++at;
                continue;
            }
            line.replace(at, form.size(), replacement);
            at += replacement.size();
        }
    }
}

std::string SecretScrubber::scrub(std::string_view line) const
{
    std::string clean(line);
    takeOutKnown(clean);
    takeOutUrlUsers(clean);
    takeOutHeaders(clean);
    takeOutNamed(clean);
    return clean;
}

} // namespace tidemark
