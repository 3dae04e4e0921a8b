// Our report-descriptor parser against Wine's, field by field, on every
// descriptor fixture and on the emulated Tarvo digitizer's two descriptors.
//
// Wine's HID class driver parses a device's descriptor with its hidparse.sys,
// which also loads into a user process: its HidP_GetCollectionDescription
// gives each top-level collection's preparsed data, and hid.dll's HidP_*
// calls read that as they read a device's. Wine is one more reading of the
// platform's rules, not the authority: each difference found is listed
// below with the side that the rules, and Windows' own dumps, support. A new
// difference, or a listed one that is gone, fails the test.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "emu/tarvo_descriptors.h"
#include "hid/descriptor/report_descriptor.h"
#include "hid/report/capability_fields.h"
#include "hid/windows/windows_preparsed_caps.h"
#include "support/descriptor_dump.h"
#include "windows/hid_parser_entry.h"

namespace korvane {
namespace {

using testing::DeviceDesc;
using testing::FreeCollectionDescription;
using testing::GetCollectionDescription;
using testing::kNonPagedPool;

bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// What a parser makes of one descriptor: refused, or its collections.
struct Parsed {
    bool accepted = false;
    std::vector<HidCollectionCaps> collections;
};

class WineParser {
public:
    WineParser() {
        wchar_t system[MAX_PATH] = {};
        const UINT length = GetSystemDirectoryW(system, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return;
        m_module = LoadLibraryW((std::wstring(system) + L"\\drivers\\hidparse.sys").c_str());
        if (!m_module) return;
        m_get = reinterpret_cast<GetCollectionDescription>(
            reinterpret_cast<void*>(GetProcAddress(m_module, "HidP_GetCollectionDescription")));
        m_free = reinterpret_cast<FreeCollectionDescription>(
            reinterpret_cast<void*>(GetProcAddress(m_module, "HidP_FreeCollectionDescription")));
    }
    ~WineParser() {
        if (m_module) FreeLibrary(m_module);
    }
    WineParser(const WineParser&) = delete;
    WineParser& operator=(const WineParser&) = delete;

    bool Loaded() const { return m_get && m_free; }

    Parsed Parse(const std::vector<uint8_t>& descriptor) const {
        Parsed parsed;
        DeviceDesc device{};
        if (m_get(descriptor.data(), static_cast<ULONG>(descriptor.size()), kNonPagedPool, &device) < 0) {
            return parsed;
        }
        parsed.accepted = true;
        for (ULONG i = 0; i < device.CollectionCount; ++i) {
            const std::optional<HidCollectionCaps> caps = ReadPreparsedCaps(device.Collections[i].PreparsedData);
            parsed.collections.push_back(caps.value_or(HidCollectionCaps{}));
            if (!caps) ADD_FAILURE() << "hid.dll refused the preparsed data of collection " << i;
        }
        m_free(&device);
        return parsed;
    }

private:
    HMODULE m_module = nullptr;
    GetCollectionDescription m_get = nullptr;
    FreeCollectionDescription m_free = nullptr;
};

Parsed ParseOurs(const std::vector<uint8_t>& descriptor) {
    ReportDescriptorParse ours = ParseReportDescriptor(descriptor);
    return {ours.Ok(), std::move(ours.Collections)};
}

// Every field of each record, named as the platform's structures name them.
using Fields = std::vector<std::pair<std::string, int64_t>>;

Fields Named(const auto& capsFields) {
    Fields fields;
    for (const CapsField& field : capsFields) fields.emplace_back(field.name, field.value);
    return fields;
}

void AddShared(Fields& fields, const auto& c) {
    fields.insert(fields.end(), {{"IsAlias", c.IsAlias},
                                 {"UsageMin", c.Span.UsageMin},
                                 {"UsageMax", c.Span.UsageMax},
                                 {"StringMin", c.Span.StringMin},
                                 {"StringMax", c.Span.StringMax},
                                 {"DesignatorMin", c.Span.DesignatorMin},
                                 {"DesignatorMax", c.Span.DesignatorMax},
                                 {"DataIndexMin", c.Span.DataIndexMin},
                                 {"DataIndexMax", c.Span.DataIndexMax}});
}

// Without ReportCount: see CompareLists.
Fields AllFields(const HIDP_BUTTON_CAPS& c) {
    Fields fields = Named(ButtonFields(c));
    AddShared(fields, c);
    return fields;
}

Fields AllFields(const HIDP_VALUE_CAPS& c) {
    Fields fields = Named(ValueFields(c));
    AddShared(fields, c);
    fields.insert(fields.end(), {{"Units", c.Units}, {"UnitsExp", c.UnitsExp}});
    return fields;
}

Fields AllFields(const HIDP_LINK_COLLECTION_NODE& n) {
    return {{"LinkUsage", n.LinkUsage},
            {"LinkUsagePage", n.LinkUsagePage},
            {"Parent", n.Parent},
            {"NumberOfChildren", n.NumberOfChildren},
            {"NextSibling", n.NextSibling},
            {"FirstChild", n.FirstChild},
            {"CollectionType", n.CollectionType},
            {"IsAlias", n.IsAlias}};
}

using Differences = std::vector<std::string>;

void CompareFields(const std::string& where, const Fields& ours, const Fields& wine, Differences& out) {
    for (size_t i = 0; i < ours.size() && i < wine.size(); ++i) {
        if (ours[i].second != wine[i].second) {
            out.push_back(where + " " + ours[i].first + ": ours " + std::to_string(ours[i].second) + ", Wine " +
                          std::to_string(wine[i].second));
        }
    }
}

void CompareCount(const std::string& where, size_t ours, size_t wine, Differences& out) {
    if (ours != wine) {
        out.push_back(where + ": ours " + std::to_string(ours) + ", Wine " + std::to_string(wine));
    }
}

// Entry by entry, as far as both lists go; a different length is one more
// difference.
template <typename Record>
void CompareLists(const std::string& where, const std::vector<Record>& ours, const std::vector<Record>& wine,
                  Differences& out) {
    CompareCount(where + " entries", ours.size(), wine.size(), out);
    for (size_t i = 0; i < ours.size() && i < wine.size(); ++i) {
        const std::string at = where + " " + std::to_string(i);
        CompareFields(at, AllFields(ours[i]), AllFields(wine[i]), out);
        // Wine's hid.dll leaves a button capability's ReportCount (newer
        // SDKs' name for the low half of its first reserved word) 0, where
        // ours has the item's field count. What Windows puts there is not
        // known (hid-windows-rules R-PUB-2); nothing of ours reads it. So
        // Wine's is held to 0 on every button capability instead.
        if constexpr (std::is_same_v<Record, HIDP_BUTTON_CAPS>) {
            if (wine[i].ReportCount != 0) {
                out.push_back(at + " ReportCount: Wine " + std::to_string(wine[i].ReportCount) + ", not 0");
            }
        }
    }
}

void CompareCollection(const std::string& where, const HidCollectionCaps& ours, const HidCollectionCaps& wine,
                       Differences& out) {
    CompareFields(where, Named(SummaryFields(ours.Caps)), Named(SummaryFields(wine.Caps)), out);
    CompareLists(where + " link", ours.LinkCollections, wine.LinkCollections, out);
    for (const CapsSection& section : kCapsSections) {
        const std::string at = where + " " + section.name;
        if (section.buttons) {
            CompareLists(at, ours.Buttons(section.type), wine.Buttons(section.type), out);
        } else {
            CompareLists(at, ours.Values(section.type), wine.Values(section.type), out);
        }
    }
}

Differences Compare(const Parsed& ours, const Parsed& wine) {
    Differences out;
    CompareCount("accepted", ours.accepted, wine.accepted, out);
    CompareCount("top-level collections", ours.collections.size(), wine.collections.size(), out);
    // Wine 8 makes one collection of a descriptor's several top-level
    // collections: none of ours compares with that blend.
    if (ours.collections.size() != wine.collections.size()) return out;
    for (size_t i = 0; i < ours.collections.size() && i < wine.collections.size(); ++i) {
        CompareCollection("collection " + std::to_string(i), ours.collections[i], wine.collections[i], out);
    }
    return out;
}

// The differences measured (Wine 8.0), by descriptor, and which side is
// right by ../shared's hid-windows-rules (R-...) and, for the windows_*
// fixtures, by the preparsed data Windows itself built for those devices,
// which our parser matches field for field (ReportDescriptorFixtures).
const std::multimap<std::string, std::string> kKnownDifferences = {
    // Several top-level collections: Windows gives each its own preparsed
    // data (R-TLC-1, and the headset's three in Windows' dumps); Wine
    // makes one collection of them all. Ours is right.
    {"ite_8595_keyboard", "top-level collections: ours 6, Wine 1"},
    {"multi_tlc", "top-level collections: ours 2, Wine 1"},
    {"windows_047F_C056", "top-level collections: ours 3, Wine 1"},
    // Data items whose usage is 0: Windows keeps a capability with usage 0
    // and a data index for each (R-ITEM-1, this device's dump); Wine drops
    // them. Whether Windows' HidP_Get*Caps return them was not observed; we
    // report them, as the rules advise.
    {"windows_046D_0A37_0001_000C", "collection 0 NumberInputButtonCaps: ours 5, Wine 4"},
    {"windows_046D_0A37_0001_000C", "collection 0 NumberInputValueCaps: ours 2, Wine 0"},
    {"windows_046D_0A37_0001_000C", "collection 0 NumberInputDataIndices: ours 8, Wine 5"},
    {"windows_046D_0A37_0001_000C", "collection 0 NumberOutputButtonCaps: ours 1, Wine 0"},
    {"windows_046D_0A37_0001_000C", "collection 0 NumberOutputValueCaps: ours 2, Wine 0"},
    {"windows_046D_0A37_0001_000C", "collection 0 NumberOutputDataIndices: ours 3, Wine 0"},
    {"windows_046D_0A37_0001_000C", "collection 0 InputButton entries: ours 5, Wine 4"},
    {"windows_046D_0A37_0001_000C", "collection 0 OutputButton entries: ours 1, Wine 0"},
    {"windows_046D_0A37_0001_000C", "collection 0 InputValue entries: ours 2, Wine 0"},
    {"windows_046D_0A37_0001_000C", "collection 0 OutputValue entries: ours 2, Wine 0"},
    // A constant array with a usage: no capability on Windows (R-ITEM-1,
    // this device's dump: 91 feature bytes, no feature capability); Wine
    // makes a button of it. Ours is right.
    {"windows_1532_00A3_0002_0001", "collection 0 NumberFeatureButtonCaps: ours 0, Wine 1"},
    {"windows_1532_00A3_0002_0001", "collection 0 NumberFeatureDataIndices: ours 0, Wine 1"},
    {"windows_1532_00A3_0002_0001", "collection 0 FeatureButton entries: ours 0, Wine 1"},
    // Windows runs this DJ controller (its dump); Wine refuses the
    // descriptor. Ours is right.
    {"windows_17CC_1130_0000_FF01", "accepted: ours 1, Wine 0"},
    {"windows_17CC_1130_0000_FF01", "top-level collections: ours 1, Wine 0"},
    // Malformed descriptors that we refuse and Wine takes. What Windows does
    // with them was never observed (R-TLC-5); each breaks a rule of the HID
    // format (report ID 0 is reserved; a usage range stays on one page;
    // main items belong in a collection, and collections end), so a device
    // that sends one is refused rather than guessed at.
    {"refused_main_item_outside_collection", "accepted: ours 0, Wine 1"},
    {"refused_main_item_outside_collection", "top-level collections: ours 0, Wine 1"},
    {"refused_report_id_zero", "accepted: ours 0, Wine 1"},
    {"refused_report_id_zero", "top-level collections: ours 0, Wine 1"},
    {"refused_unclosed_collection", "accepted: ours 0, Wine 1"},
    {"refused_unclosed_collection", "top-level collections: ours 0, Wine 1"},
    {"refused_usage_range_across_pages", "accepted: ours 0, Wine 1"},
    {"refused_usage_range_across_pages", "top-level collections: ours 0, Wine 1"},
};

Differences KnownDifferences(const std::string& descriptor) {
    Differences known;
    const auto [first, last] = kKnownDifferences.equal_range(descriptor);
    for (auto it = first; it != last; ++it) known.push_back(it->second);
    return known;
}

struct Descriptor {
    std::string name;
    std::vector<uint8_t> bytes;
};

void PrintTo(const Descriptor& descriptor, std::ostream* out) { *out << descriptor.name; }

std::vector<Descriptor> AllDescriptors() {
    std::vector<Descriptor> all = {{"emulated_tarvo_firmware", emu::TarvoFirmwareDescriptor()},
                                   {"emulated_tarvo_bootloader", emu::TarvoBootloaderDescriptor()}};
    for (const std::string& name : testing::DescriptorFixtureNames()) {
        all.push_back({name, testing::DescriptorFixture(name)});
    }
    return all;
}

class WineParserAgrees : public ::testing::TestWithParam<Descriptor> {
protected:
    static void SetUpTestSuite() {
        if (UnderWine()) s_wine = new WineParser;
    }
    static void TearDownTestSuite() {
        delete s_wine;
        s_wine = nullptr;
    }
    void SetUp() override {
        if (!s_wine) GTEST_SKIP() << "Wine's parser loads only under Wine";
        ASSERT_TRUE(s_wine->Loaded()) << "cannot load Wine's hidparse.sys or find its entry points";
    }
    static WineParser* s_wine;
};
WineParser* WineParserAgrees::s_wine = nullptr;

TEST_P(WineParserAgrees, OnEveryFieldButTheKnownDifferences) {
    const Descriptor& descriptor = GetParam();
    ASSERT_FALSE(descriptor.bytes.empty());
    EXPECT_EQ(Compare(ParseOurs(descriptor.bytes), s_wine->Parse(descriptor.bytes)), KnownDifferences(descriptor.name));
}

INSTANTIATE_TEST_SUITE_P(Descriptors, WineParserAgrees, ::testing::ValuesIn(AllDescriptors()),
                         [](const ::testing::TestParamInfo<Descriptor>& info) { return info.param.name; });

// Every entry of the list names a descriptor the test runs.
TEST(WineParserKnownDifferences, NameDescriptorsThatExist) {
    const std::vector<Descriptor> all = AllDescriptors();
    for (const auto& [name, difference] : kKnownDifferences) {
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const Descriptor& d) { return d.name == name; }))
            << name << ": " << difference;
    }
}

}  // namespace
}  // namespace korvane
