// The preferences the engine writes into Chromium's profile before each
// start: merged into what a profile holds without losing any of it, the
// last exit recorded as clean whatever happened, written whole through a
// temporary file, a file that is no JSON set aside, one too big left alone;
// and the switches that keep Chromium's own questions away.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "chromium/args.h"
#include "chromium/profile_prefs.h"

using namespace engine;
using nlohmann::json;

namespace {

// --- merging ----------------------------------------------------------------

struct MergeCase {
    const char* name;
    json into, patch, expected;
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

const MergeCase kMergeCases[] = {
    {"NewKeysAreAdded", {{"a", 1}}, {{"b", 2}}, {{"a", 1}, {"b", 2}}},
    {"ValuesAreReplaced", {{"a", 1}}, {{"a", false}}, {{"a", false}}},
    {"ObjectsMergeKeyByKey",
     {{"profile", {{"exit_type", "Crashed"}, {"name", "Aria"}}}},
     {{"profile", {{"exit_type", "Normal"}}}},
     {{"profile", {{"exit_type", "Normal"}, {"name", "Aria"}}}}},
    {"AnObjectReplacesAValueInTheWay",
     {{"translate", "odd"}},
     {{"translate", {{"enabled", false}}}},
     {{"translate", {{"enabled", false}}}}},
    {"ArraysAreReplacedWhole", {{"l", {1, 2, 3}}}, {{"l", {4}}}, {{"l", {4}}}},
    {"DeepKeysOfTheProfileStay",
     {{"profile", {{"content_settings", {{"exceptions", {{"cookies", {{"x", 1}}}}}}}}}},
     {{"profile", {{"default_content_setting_values", {{"geolocation", 2}}}}}},
     {{"profile",
       {{"content_settings", {{"exceptions", {{"cookies", {{"x", 1}}}}}}},
        {"default_content_setting_values", {{"geolocation", 2}}}}}}},
};

class MergeTest : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, PatchIntoWhatIsThere) {
    json into = GetParam().into;
    MergeInto(into, GetParam().patch);
    EXPECT_EQ(into, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeTest, testing::ValuesIn(kMergeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProfilePreferences, NothingOfChromiumsOwnIsOfferedAndDownloadsGoWhereTheEngineSays) {
    const json p = ProfilePreferencesPatch("/home/aria/Downloads");
    EXPECT_EQ(p["profile"]["exit_type"], "Normal");
    EXPECT_EQ(p["profile"]["exited_cleanly"], true);
    EXPECT_EQ(p["credentials_enable_service"], false);
    EXPECT_EQ(p["profile"]["password_manager_enabled"], false);
    EXPECT_EQ(p["autofill"]["profile_enabled"], false);
    EXPECT_EQ(p["autofill"]["credit_card_enabled"], false);
    EXPECT_EQ(p["translate"]["enabled"], false);
    EXPECT_EQ(p["printing"]["enabled"], false);
    EXPECT_EQ(p["hardware"]["screen_capture_enabled"], false);
    EXPECT_EQ(p["download_bubble"]["partial_view_enabled"], false);
    EXPECT_EQ(p["download"]["default_directory"], "/home/aria/Downloads");
    EXPECT_EQ(p["download"]["prompt_for_download"], false);
    for (const char* setting : {"notifications", "geolocation", "media_stream_camera",
                                "media_stream_mic", "midi_sysex", "clipboard"})
        EXPECT_EQ(p["profile"]["default_content_setting_values"][setting], 2) << setting;
    // Without a Downloads folder, Chromium's own stays as it is.
    EXPECT_FALSE(ProfilePreferencesPatch("").contains("download"));

    const json state = LocalStatePatch();
    EXPECT_EQ(state["select_file_dialogs"]["allowed"], false);
    EXPECT_EQ(state["user_experience_metrics"]["stability"]["exited_cleanly"], true);
}

TEST(ProfilePreferences, TheTextOfAProfileKeepsEverythingButWhatTheEngineSets) {
    const std::string existing =
        R"({"profile":{"exit_type":"Crashed","name":"Aria"},"session":{"restore_on_startup":1},)"
        R"("extensions":{"settings":{}},"title":"\u6e38\u620f"})";
    bool unreadable = true;
    const json merged =
        json::parse(MergedPreferenceText(existing, ProfilePreferencesPatch("/d"), &unreadable));
    EXPECT_FALSE(unreadable);
    EXPECT_EQ(merged["profile"]["exit_type"], "Normal");
    EXPECT_EQ(merged["profile"]["name"], "Aria");
    EXPECT_EQ(merged["session"]["restore_on_startup"], 1);
    EXPECT_EQ(merged["title"], "\xE6\xB8\xB8\xE6\x88\x8F");
    EXPECT_TRUE(merged.contains("extensions"));

    for (const char* junk : {"", "not json", "[1,2]", "\"text\"", "{\"open\":"}) {
        const json fresh = json::parse(MergedPreferenceText(junk, LocalStatePatch(), &unreadable));
        EXPECT_EQ(unreadable, std::string(junk) != "") << junk;
        EXPECT_EQ(fresh, LocalStatePatch()) << junk;
    }
}

// --- the files --------------------------------------------------------------

class PreferenceFilesTest : public testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        root_ = std::wstring(temp) + L"tessarind-prefs-" +
                std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(::GetTickCount64());
        ASSERT_TRUE(::CreateDirectoryW(root_.c_str(), nullptr));
    }
    void TearDown() override {
        for (const wchar_t* f : {L"\\Default\\Preferences", L"\\Default\\Preferences.unreadable",
                                 L"\\Local State", L"\\Local State.unreadable"})
            ::DeleteFileW((root_ + f).c_str());
        ::RemoveDirectoryW((root_ + L"\\Default").c_str());
        ::RemoveDirectoryW(root_.c_str());
    }
    std::string Read(const wchar_t* file) const {
        std::ifstream in((root_ + file).c_str(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void Write(const wchar_t* file, const std::string& text) const {
        std::ofstream((root_ + file).c_str(), std::ios::binary) << text;
    }
    bool Exists(const wchar_t* file) const {
        return ::GetFileAttributesW((root_ + file).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    std::wstring root_;
};

TEST_F(PreferenceFilesTest, AFreshProfileGetsBothFiles) {
    ASSERT_TRUE(WriteChromiumPreferences(root_, "/home/aria/Downloads"));
    EXPECT_EQ(json::parse(Read(L"\\Default\\Preferences")),
              ProfilePreferencesPatch("/home/aria/Downloads"));
    EXPECT_EQ(json::parse(Read(L"\\Local State")), LocalStatePatch());
    EXPECT_FALSE(Exists(L"\\Default\\Preferences.tessarind-new")) << "no temporary file left";
    EXPECT_FALSE(Exists(L"\\Local State.tessarind-new"));
}

TEST_F(PreferenceFilesTest, APlayersProfileIsMergedAndAChromiumThatDiedOffersNothing) {
    ::CreateDirectoryW((root_ + L"\\Default").c_str(), nullptr);
    Write(L"\\Default\\Preferences",
          R"({"profile":{"exit_type":"Crashed","exited_cleanly":false},"homepage":"x"})");
    Write(L"\\Local State", R"({"browser":{"enabled_labs_experiments":[]},"variations_seed":"s"})");
    ASSERT_TRUE(WriteChromiumPreferences(root_, "/d"));
    const json prefs = json::parse(Read(L"\\Default\\Preferences"));
    EXPECT_EQ(prefs["profile"]["exit_type"], "Normal");
    EXPECT_EQ(prefs["profile"]["exited_cleanly"], true);
    EXPECT_EQ(prefs["homepage"], "x");
    const json state = json::parse(Read(L"\\Local State"));
    EXPECT_EQ(state["variations_seed"], "s");
    EXPECT_EQ(state["select_file_dialogs"]["allowed"], false);
    // Written again, nothing changes.
    const std::string once = Read(L"\\Default\\Preferences");
    ASSERT_TRUE(WriteChromiumPreferences(root_, "/d"));
    EXPECT_EQ(Read(L"\\Default\\Preferences"), once);
}

TEST_F(PreferenceFilesTest, AFileThatIsNoJsonIsSetAsideAndOneTooBigIsLeftAlone) {
    Write(L"\\Local State", "\x01\x02 not json");
    ASSERT_TRUE(WriteChromiumPreferences(root_, "/d"));
    EXPECT_EQ(Read(L"\\Local State.unreadable"), "\x01\x02 not json");
    EXPECT_EQ(json::parse(Read(L"\\Local State")), LocalStatePatch());

    // Too big to be Chromium's: not read at all, so never written back cut.
    const std::string big = "{\"x\":\"" + std::string(kMaxPreferenceFileBytes, 'a') + "\"}";
    Write(L"\\Default\\Preferences", big);
    EXPECT_FALSE(WriteChromiumPreferences(root_, "/d"));
    EXPECT_EQ(Read(L"\\Default\\Preferences").size(), big.size());
}

// --- Chromium's switches -------------------------------------------------------

TEST(ChromiumArgs, ChromiumAsksNoPermissionAndOffersNoPagesBack) {
    for (bool native : {false, true}) {
        ChromiumOptions options;
        options.user_data_dir = L"/p";
        if (native) options.native_window_class = L"TessarindPage1";
        const auto args = BuildChromiumArgs(options);
        for (const wchar_t* fixed : {L"--deny-permission-prompts", L"--hide-crash-restore-bubble"})
            EXPECT_NE(std::find(args.begin(), args.end(), fixed), args.end()) << native;
    }
}

}  // namespace
