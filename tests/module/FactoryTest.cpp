// The module as a host sees it through its exported GetPluginFactory: the vendor
// and class records, the factory's interfaces, creation of both classes, refused
// ids, and one factory shared by every caller until the last release. A host
// built from its own headers knows the interfaces only by their published ids,
// so the ids are written here as the standard publishes them.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "module/NivoloFactory.h"
#include "tests/ModuleSuite.h"

namespace Zel {
namespace {

constexpr TUID kUnknown = tuidFromRegistry("{00000000-0000-0000-C000-000000000046}");
constexpr TUID kFactory = tuidFromRegistry("{7A4D811C-5211-4A1F-AED9-D2EE0B43BF9F}");
constexpr TUID kFactory2 = tuidFromRegistry("{0007B650-F24B-4C0B-A464-EDB9F00B2ABB}");
constexpr TUID kFactory3 = tuidFromRegistry("{4555A2AB-C123-4E57-9B12-291036878931}");
constexpr TUID kComponent = tuidFromRegistry("{E831FF31-F2D5-4301-928E-BBEE25697802}");
constexpr TUID kAudioProcessor = tuidFromRegistry("{42043F99-B7DA-453C-A569-E79D9AAEC33D}");
constexpr TUID kEditController = tuidFromRegistry("{DCD7BBE3-7742-448D-A874-AACC979C759E}");
constexpr TUID kProcessor = tuidFromRegistry("{42613CDE-3556-4653-B0D4-0AD6BDC2AA79}");
constexpr TUID kController = tuidFromRegistry("{6D826A83-82B4-4A8D-B374-804FBE779C68}");

// A record's texts joined with ';', 8-bit or UTF-16.
template <class Char, class... Fields>
std::basic_string<Char> joined(const Fields&... fields) {
    std::basic_string<Char> text;
    ((text += std::basic_string<Char>(fields) + Char(';')), ...);
    return text;
}

using ModuleFactory = ModuleSuite;

TEST_F(ModuleFactory, VendorAndClassRecordsAreWhatHostsList) {
    FactoryInfo info{};
    ASSERT_EQ(factory()->readFactoryInfo(&info), kResultOk);
    EXPECT_EQ(joined<char>(info.vendor, info.url, info.email),
              "Halvernik;https://www.halvernik.example;mailto:support@halvernik.example;");
    EXPECT_EQ(info.flags, FactoryInfo::kComponentNonDiscardable | FactoryInfo::kUnicode);

    // Category; name; sub-categories; vendor (empty: hosts fall back to the factory's); version; SDK version.
    const struct {
        const TUID* cid;
        uint32_t flags;
        const char* texts;
    } classes[] = {{&kProcessor, 1, "Audio Module Class;Nivolo;Fx|Analyzer;;1.0.0.181;ZEL 3.5.2;"},
                   {&kController, 0, "Component Controller Class;Nivolo Controller;;;1.0.0.181;ZEL 3.5.2;"}};
    IPtr<IPluginFactory3> factory3 = queryInterface<IPluginFactory3>(factory());
    ASSERT_TRUE(factory3);
    ASSERT_EQ(factory()->classCount(), 2);
    for (int32_t index : {-1, 0, 1, 2}) {
        ClassInfo info1{};
        ClassInfo2 info2{};
        ClassInfoWide wide{};
        const tresult answer = index == 0 || index == 1 ? kResultOk : kInvalidArgument;
        ASSERT_EQ(factory()->readClassInfo(index, &info1), answer) << index;
        ASSERT_EQ(factory3->readClassInfo2(index, &info2), answer) << index;
        ASSERT_EQ(factory3->readClassInfoWide(index, &wide), answer) << index;
        if (answer != kResultOk) continue;
        const auto& expected = classes[index];
        EXPECT_EQ(std::memcmp(&info1, &info2, sizeof info1), 0) << "not the leading part of the longer record";
        EXPECT_TRUE(info2.cid == *expected.cid && wide.cid == info2.cid) << index;
        EXPECT_EQ(std::pair(info2.cardinality, info2.classFlags), std::pair(kManyInstances, expected.flags));
        EXPECT_EQ(std::pair(wide.cardinality, wide.classFlags), std::pair(kManyInstances, expected.flags));
        EXPECT_EQ(joined<char>(info2.category, info2.name, info2.subCategories, info2.vendor, info2.version,
                               info2.sdkVersion),
                  expected.texts);
        // The same in the wide record, its texts in UTF-16 but for the category and sub-categories.
        EXPECT_EQ(joined<char>(wide.category, wide.subCategories), joined<char>(info2.category, info2.subCategories));
        const std::string texts = joined<char>(info2.name, info2.vendor, info2.version, info2.sdkVersion);
        EXPECT_EQ(joined<char16_t>(wide.name, wide.vendor, wide.version, wide.sdkVersion),
                  std::u16string(texts.begin(), texts.end()));
    }
}

// Answers are the factory itself with one more reference; objects come with one
// reference, the caller's, and hold none on the factory; refusals leave null.
TEST_F(ModuleFactory, AnswersItsInterfacesAndCreatesEachClassAsItsInterfaces) {
    const uint32_t held = factory()->AddRef() - 1;
    factory()->Release();
    for (auto [id, answered] :
         {std::pair{&kUnknown, true}, {&kFactory, true}, {&kFactory2, true}, {&kFactory3, true}, {&kComponent, false}}) {
        void* out = factory();
        ASSERT_EQ(factory()->QueryInterface(*id, &out), answered ? kResultOk : kNoInterface) << tuidToRegistry(*id);
        EXPECT_EQ(out, answered ? static_cast<void*>(factory()) : nullptr);
        EXPECT_TRUE(!answered || factory()->Release() == held) << "not exactly one more reference";
    }
    TUID nearProcessor = kProcessor;
    nearProcessor.bytes[15] ^= 1;
    const struct {
        const TUID *cid, *iid;
        bool created;
    } rows[] = {
        {&kProcessor, &kComponent, true},        {&kProcessor, &kAudioProcessor, true},
        {&kProcessor, &kUnknown, true},          {&kController, &kEditController, true},
        {&kController, &kUnknown, true},         {&kProcessor, &kEditController, false},
        {&kController, &kAudioProcessor, false}, {&nearProcessor, &kComponent, false},
        {&kComponent, &kComponent, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(tuidToRegistry(*row.cid) + " as " + tuidToRegistry(*row.iid));
        void* object = factory();
        EXPECT_EQ(factory()->createInstance(*row.cid, *row.iid, &object), row.created ? kResultOk : kNoInterface);
        auto* created = static_cast<FUnknown*>(object);
        ASSERT_EQ(created != nullptr, row.created);
        // The caller's is the only reference: one more, then both released, ends the object.
        EXPECT_TRUE(!created || (created->AddRef() == 2 && created->Release() == 1 && created->Release() == 0));
    }
    EXPECT_EQ(factory()->AddRef() - 1, held);
    factory()->Release();
}

TEST_F(ModuleFactory, EveryCallerSharesOneFactoryUntilTheLastRelease) {
    IPluginFactory* again = module_->callGetPluginFactory(); // the same, with one more reference
    EXPECT_TRUE(again == factory() && again->Release() == 1u);

    // The function behind the export, in this process: gone with the last release.
    IPluginFactory* first = NivoloFactory::getFactory();
    EXPECT_TRUE(NivoloFactory::getFactory() == first && first->Release() == 1u && first->Release() == 0u);
    EXPECT_EQ(NivoloFactory::instance(), nullptr) << "the next call would be given a freed factory";
}

} // namespace
} // namespace Zel
