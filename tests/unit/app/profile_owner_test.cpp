// The marker that tells the uninstaller whether the browser profile in the
// roaming folder is the client's: its text, the decision at each start, and
// the marker written into a real folder.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/profile_owner.h"
#include "win32/log.h"
#include "win32/unique_handle.h"

using profile_owner::Claim;

namespace {

// Stands in for the roaming folder: made under the temp folder and deleted with the object. Its
// path ends with a backslash, so the methods append names to it directly.
class ScratchRoaming {
public:
    ScratchRoaming() {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        root_ = std::wstring(temp) + L"tessarind-owner-" +
                std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(::GetTickCount64()) + L"\\";
        ::CreateDirectoryW(root_.c_str(), nullptr);
    }
    ~ScratchRoaming() {
        // The list of paths SHFileOperationW reads ends with an empty one, hence the added null.
        // The trailing backslash is cut off first.
        std::wstring from = root_.substr(0, root_.size() - 1) + L'\0';
        SHFILEOPSTRUCTW op{};
        op.wFunc = FO_DELETE;
        op.pFrom = from.c_str();
        op.fFlags = FOF_NO_UI;
        ::SHFileOperationW(&op);
    }
    const std::wstring& root() const { return root_; }
    void Folder(const std::wstring& name) const {
        ::CreateDirectoryW((root_ + name).c_str(), nullptr);
    }
    // Replaces an earlier file of that name. CreateFileW makes no parent folders, so the folder in
    // a name such as Tessarind\settings.json has to exist first.
    void File(const std::wstring& name, const std::string& text = "{}") const {
        win32::UniqueFile f(::CreateFileW((root_ + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        ::WriteFile(f.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    // Reads the marker back through Parse. No value means either that the file could not be opened
    // or that its text is no marker.
    std::optional<Claim> Marker() const {
        win32::UniqueFile f(::CreateFileW((root_ + profile_owner::kMarkerPath).c_str(),
                                          GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!f) return std::nullopt;
        char buffer[4096];
        DWORD got = 0;
        ::ReadFile(f.get(), buffer, sizeof buffer, &got, nullptr);
        return profile_owner::Parse(std::string_view(buffer, got));
    }

private:
    std::wstring root_;
};

}  // namespace

TEST(ProfileOwnerMarker, TextRoundTripsAndJunkIsNoMarker) {
    const Claim own{true, {L"Crashpad", L"Safe Browsing"}};
    EXPECT_EQ(profile_owner::Parse(profile_owner::Serialize(own)), own);
    const Claim other{false, {}};
    EXPECT_EQ(profile_owner::Parse(profile_owner::Serialize(other)), other);
    // The line ends on both sides prove that the word has a line to itself and that some text
    // comes before it.
    EXPECT_NE(profile_owner::Serialize(other).find("\r\nother\r\n"), std::string::npos);

    // Unix line ends and comments anywhere are read as well.
    EXPECT_EQ(profile_owner::Parse("# note\nown\n# more\nkeep Crashpad\n"),
              (Claim{true, {L"Crashpad"}}));
    // Kept names outside the profile's entries, or twice, count once or not.
    EXPECT_EQ(profile_owner::Parse("own\r\nkeep Crashpad\r\nkeep ..\\Windows\r\nkeep Crashpad\r\n"
                                   "keep Documents\r\n"),
              (Claim{true, {L"Crashpad"}}));
    // None of these has a line that is exactly own or other: case counts, so OWN fails, and a
    // leading space is not trimmed.
    for (const char* junk :
         {"", "# only a comment\r\n", "mine\r\n", "OWN\r\n", " own\r\n", "{\"own\": true}"}) {
        EXPECT_FALSE(profile_owner::Parse(junk)) << junk;
    }
    // The first line alone would be a valid claim and the rest is a comment, so only the length,
    // five characters over the limit, can cause the rejection.
    EXPECT_FALSE(profile_owner::Parse("own\r\n" + std::string(profile_owner::kMarkerLimit, '#')))
        << "a marker past its limit";
}

TEST(ProfileOwnerMarker, DecisionAtEachStart) {
    const std::vector<std::wstring> none;
    const std::vector<std::wstring> profile = {L"Default", L"Local State", L"Crashpad"};
    const std::vector<std::wstring> strays = {L"Crashpad", L"Variations"};
    const Claim own_with_keep{true, {L"Variations"}};
    // Each row gives Decide the marker found, the entries present and whether client settings are
    // left. Without a marker, an existing profile is another program's unless settings are left;
    // with no profile the folder is claimed and the strays become kept names. An own marker comes
    // back unchanged. A marker of another's profile holds while that profile is there, even with
    // settings left, and gives way once it is gone.
    const struct {
        const char* what;
        std::optional<Claim> found;
        std::vector<std::wstring> present;
        bool settings_left;
        Claim expected;
    } kCases[] = {
        {"first start on an empty folder", std::nullopt, none, false, {true, {}}},
        {"first start beside another program's strays",
         std::nullopt,
         strays,
         false,
         {true, {L"Variations", L"Crashpad"}}},
        {"another program's profile there first", std::nullopt, profile, false, {false, {}}},
        {"a profile of a client from before the marker", std::nullopt, profile, true, {true, {}}},
        {"only Local State makes a profile", std::nullopt, {L"Local State"}, false, {false, {}}},
        {"the client's own, later starts", own_with_keep, profile, false, own_with_keep},
        {"the client's own, the profile cleared", own_with_keep, none, false, own_with_keep},
        {"another's, still there", Claim{false, {}}, profile, true, {false, {}}},
        {"another's, gone: the next one is the client's",
         Claim{false, {}},
         strays,
         false,
         {true, {L"Variations", L"Crashpad"}}},
    };
    for (const auto& c : kCases) {
        Claim got = profile_owner::Decide(c.found, c.present, c.settings_left);
        // The order of kept names is not part of the rule, so both sides are sorted: a row may
        // expect Variations, Crashpad where the input lists Crashpad first.
        std::sort(got.kept.begin(), got.kept.end());
        Claim expected = c.expected;
        std::sort(expected.kept.begin(), expected.kept.end());
        EXPECT_EQ(got, expected) << c.what;
    }
}

TEST(ProfileOwnerMarker, WrittenBeforeTheProfileAndKeptAcrossStarts) {
    ScratchRoaming roaming;
    roaming.Folder(L"Crashpad");  // another program's, there first
    profile_owner::ClaimProfile(roaming.root());
    EXPECT_EQ(roaming.Marker(), (Claim{true, {L"Crashpad"}}));

    // Chromium then makes the profile; later starts keep the claim as it was.
    roaming.Folder(L"Default");
    roaming.File(L"Local State");
    roaming.Folder(L"GrShaderCache");
    // Decided anew, this folder would be another program's, as it has a profile and no client
    // settings. The first claim stands instead, and Default and GrShaderCache do not join the kept
    // names.
    profile_owner::ClaimProfile(roaming.root());
    EXPECT_EQ(roaming.Marker(), (Claim{true, {L"Crashpad"}}));
}

TEST(ProfileOwnerMarker, AnotherProgramsProfileAndAnEarlierClientsAreTold) {
    ScratchRoaming foreign;
    foreign.Folder(L"Default");
    foreign.File(L"Local State");
    profile_owner::ClaimProfile(foreign.root());
    EXPECT_EQ(foreign.Marker(), (Claim{false, {}}));
    // The client's settings written later do not make it the client's.
    foreign.File(L"Tessarind\\settings.json");
    profile_owner::ClaimProfile(foreign.root());
    EXPECT_EQ(foreign.Marker(), (Claim{false, {}}));

    // The same profile as in the foreign folder, but the client's settings are there before any
    // marker, so it is claimed with nothing kept.
    ScratchRoaming earlier;
    earlier.Folder(L"Default");
    earlier.File(L"Local State");
    earlier.Folder(L"Tessarind");
    earlier.File(L"Tessarind\\settings.json");
    profile_owner::ClaimProfile(earlier.root());
    EXPECT_EQ(earlier.Marker(), (Claim{true, {}}));

    // A marker that is none is decided again.
    ScratchRoaming garbled;
    garbled.Folder(L"Tessarind");
    garbled.File(profile_owner::kMarkerPath, "\x01\x02garbage");
    // With no profile present the new decision is own. The client's folder, though already there,
    // is not listed among the kept names.
    profile_owner::ClaimProfile(garbled.root());
    EXPECT_EQ(garbled.Marker(), (Claim{true, {}}));
}

TEST(ProfileOwnerMarker, NoFolderNoMarker) {
    profile_owner::ClaimProfile(L"");  // nothing to claim, nothing to crash on
    ScratchRoaming roaming;
    roaming.File(L"Tessarind");  // a file where the client's folder would be
    // The marker's folder cannot be made where a file has its name; the call still has to return,
    // and no marker is left.
    profile_owner::ClaimProfile(roaming.root());
    EXPECT_FALSE(roaming.Marker());
}
