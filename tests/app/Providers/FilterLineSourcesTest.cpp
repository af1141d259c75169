// A filter line of sources names them once the provider registry has its lists: "..." until then, "?" for a
// source the registry does not know, and the later names are not reported to the bar.
#include "app/Providers/ProvidersFixture.h"

#include "Providers/ProvidersManager.h"
#include "ui/DentFilterView.h"

namespace murvel {
namespace {

using support::FakeTransport;

// Runs a filter line against a providers manager fed with canned answers, and follows its text
// from before the lists arrive until after. The bar is a stub that counts the updates the line
// reports, and its fixed colour scheme 1 is what the test expects to give white text. The fixture
// routes the line's registry lookups to its own manager, so the lists start out empty in each
// test.
class SourcesBar : public DentFilterAppearanceDelegate {
public:
    bool isCompressed() const override { return false; }
    double compressionFactor() const override { return 1; }
    long colorScheme() const override { return 1; }
    bool hideDelimiterBar(const DentFilterView&) const override { return true; }
    void dentFilterViewUpdated(DentFilterView&) override { ++updates; }
    void dentFilterViewWantToClose(DentFilterView&) override {}
    int updates = 0;
};

class FilterLineSourcesTest : public ProvidersFixture {
protected:
    void SetUp() override {
        ProvidersFixture::SetUp();
        manager = ProvidersManager::make();
        // The lambda reads the member at each call, so the manager must exist for as long as this
        // hook is set.
        DentFilterView::setProvidersManagerForTesting([this]() -> ProvidersManager& { return *manager; });
    }
    void TearDown() override {
        // Unhooked before the reset, or a lookup in between would dereference a null manager.
        DentFilterView::setProvidersManagerForTesting(nullptr);
        manager.reset();
        ProvidersFixture::TearDown();
    }
    std::shared_ptr<ProvidersManager> manager;
    std::shared_ptr<SourcesBar> bar = std::make_shared<SourcesBar>();
};

TEST_F(FilterLineSourcesTest, SourcesAreNamedOnceTheRegistryHasItsListsAndAnUnknownOneIsAQuestionMark) {
    // The filter refers to types by uuid, not by id: u-12 and u-15 are listed here, u-99 is not.
    fake->on("GET", "/Vello/getallprovidertypes/",
             FakeTransport::answer(
                 200, R"([{"id":12,"uuid":"u-12","displayName":"Dropbox","credentialType":3},)"
                      R"({"id":15,"uuid":"u-15","displayName":"Facebook","credentialType":15}])"));
    // No provider is set up, yet the names still resolve, since they come from the list of types.
    fake->on("GET", "/Vello/getproviders/", FakeTransport::answer(200, "[]"));
    fake->on("GET", "/Vello/clientidsandscopes", FakeTransport::answer(200, "{}"));
    auto sources = DentFilter::withDictionary(base::Dictionary{
        {"operation", "inProviderTypes"}, {"providerTypes", base::Array{"u-12", "u-99", "u-15"}}});
    auto line = DentFilterView::create({0, 0, 390, 36}, bar);
    line->setFilter(sources);
    EXPECT_EQ(line->filterDescription(), "...");
    EXPECT_EQ(bar->updates, 1);
    EXPECT_EQ(line->filterDescriptionLabel()->textColor(), gfx::Color::white()) << "dark scheme: white text";

    manager->fetchProviders();
    // The answers come in only while the loop runs; the line then changes its text without a
    // second setFilter.
    runUntilIdle();
    EXPECT_EQ(line->filterDescription(), "Dropbox, ?, Facebook");
    EXPECT_EQ(bar->updates, 1) << "the names are not reported";

    // Loaded already: named at once.
    auto again = DentFilterView::create({0, 0, 390, 36}, bar);
    again->setFilter(sources);
    EXPECT_EQ(again->filterDescription(), "Dropbox, ?, Facebook");
}

}  // namespace
}  // namespace murvel
