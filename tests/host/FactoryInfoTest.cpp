/*
 * Opens the built bundle's factory directly and checks what a VST3 host reads before it creates
 * anything. It checks the vendor, the empty url and email, the Unicode flag and a count of two
 * classes. It then queries the factory's second interface and checks each class's category, name,
 * vendor, version, subcategory, flags, cardinality and SDK version.
 */
#include "RawModule.h"
#include "TestHost.h"

#include <gtest/gtest.h>

using namespace testhost;

// What a VST3 host reads from the factory before it creates anything.
TEST (FactoryInfo, VendorClassesAndFlags)
{
    rawhost::Module module (vellicorBundle());
    ASSERT_NE (module.factory, nullptr);

    Steinberg::PFactoryInfo info;
    ASSERT_EQ (module.factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Corvanel");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, (Steinberg::int32)Steinberg::PFactoryInfo::kUnicode);

    ASSERT_EQ (module.factory->countClasses(), 2);

    Steinberg::IPluginFactory2* factory2 = nullptr;
    // The query gives back a reference that is released once both classes are checked.
    const Steinberg::TUID factory2Iid = INLINE_UID (0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
    ASSERT_EQ (module.factory->queryInterface (factory2Iid, reinterpret_cast<void**> (&factory2)),
               Steinberg::kResultOk);
    ASSERT_NE (factory2, nullptr);

    // Class 0 must be the audio component and class 1 its controller.
    const char* expectedCategories[] = { "Audio Module Class", "Component Controller Class" };

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        Steinberg::PClassInfo2 c;
        ASSERT_EQ (factory2->getClassInfo2 (i, &c), Steinberg::kResultOk);
        EXPECT_STREQ (c.category, expectedCategories[i]);
        EXPECT_STREQ (c.name, "VellicorHost");
        EXPECT_STREQ (c.vendor, "Corvanel");
        EXPECT_STREQ (c.version, VH_PROJECT_VERSION);
        EXPECT_STREQ (c.subCategories, "Instrument");
        EXPECT_EQ (c.classFlags, 2u) << "simple mode support";
        EXPECT_EQ (c.cardinality, (Steinberg::int32)Steinberg::PClassInfo::kManyInstances);
        EXPECT_TRUE (juce::String (c.sdkVersion).startsWith ("VST 3.")) << c.sdkVersion;
    }

    factory2->release();
}
