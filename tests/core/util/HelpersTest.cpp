/*
 * Tests small utility helpers on top of the platform layer: hex colour parsing, MD5 and URL
 * encoding of UTF-8 text, format filling, numeric version ordering, text-field insets, a tappable
 * image view, navigation with completion blocks, view geometry and lookup conveniences, and
 * centred thumbnails. Most tests are tables of inputs with exact expected outputs that fix edge
 * behaviour such as saturation, embedded zero bytes, zero sizes and targets that have gone away.
 * The navigation tests make a NavigationController the key window's root, because their
 * completions run when transitions finish on the main run loop.
 */
#include <gtest/gtest.h>

#include "core/util/AppCategories.hpp"
#include "core/util/ColorExtensions.hpp"
#include "core/util/CustomImageView.hpp"
#include "core/util/ImageThumb.hpp"
#include "core/util/NavigationBlock.hpp"
#include "core/util/StringExtensions.hpp"
#include "core/util/ViewAddition.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/AppHome.hpp"

using namespace platform::ui;

namespace {

class HelpersTest : public testsupport::AppHomeTest {};

TEST_F(HelpersTest, ColourFromHexFollowsTheScannersReadingRules) {
    // Wraps Color::rgb255 in an optional so rows can be compared directly with the parser result,
    // which is empty when no hex digit is read.
    auto rgb = [](int r, int g, int b) { return std::optional<Color>(Color::rgb255(r, g, b)); };
    struct Case {
        const char* text;
        std::optional<Color> colour;
    };
    // Each text is read as one unsigned number: "fff" is 0x000fff (green 15, blue 255), "12g4"
    // stops at g giving 0x12 in blue, and twelve f's saturate to all ones, whose low 24 bits are
    // white.
    for (const auto& c : std::vector<Case>{
             {"ef0d00", rgb(239, 13, 0)},
             {"#ef0d00", rgb(239, 13, 0)},
             {"ef#0d#00", rgb(239, 13, 0)},   // every number sign goes
             {"  0Xef0d00", rgb(239, 13, 0)}, // white space and prefix
             {"ffef0d00", rgb(239, 13, 0)},   // bits 24-31 ignored
             {"fff", rgb(0, 15, 255)},        // a number, not a short form
             {"12g4", rgb(0, 0, 0x12)},       // stops at the first non-hex
             {"ffffffffffff", rgb(255, 255, 255)},  // saturates, never wraps
             {"zz", std::nullopt},
             {"", std::nullopt},
             {"#", std::nullopt},
         })
        EXPECT_EQ(ColorExtensions::colorWithHexString(c.text), c.colour) << c.text;
    // The hex-number form always gives full alpha.
    EXPECT_EQ(ColorExtensions::colorWithRGBHex(0xe2e2e2).alpha, 1.0f);
    // Each channel is divided by 255 (51 / 255 = 0.2), and alpha is passed through unchanged.
    EXPECT_EQ(ColorExtensions::colorWithRealRed(255, 0, 51, 0.5), (Color{1, 0, 0.2f, 0.5f}));
}

TEST_F(HelpersTest, MD5HashesTheUtf8TextUpToAZeroByte) {
    // The empty string still gets a full 32-character digest.
    EXPECT_EQ(StringExtensions::MD5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(StringExtensions::MD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // A zero byte ends the hashed text, so "abc\0def" digests the same as "abc".
    EXPECT_EQ(StringExtensions::MD5(std::string("abc\0def", 7)), StringExtensions::MD5("abc"));
    // Non-ASCII text is hashed as its UTF-8 bytes and comes back as 32 lower-case hex digits.
    auto chinese = StringExtensions::MD5("视频");
    ASSERT_EQ(chinese.size(), 32u);
    EXPECT_EQ(chinese.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(chinese, StringExtensions::MD5("视"));
}

TEST_F(HelpersTest, UrlEncodeEscapesEverythingButTheUnreservedCharacters) {
    // A space becomes %20, not a plus sign.
    EXPECT_EQ(StringExtensions::urlEncode("a b&c"), "a%20b%26c");
    EXPECT_EQ(StringExtensions::urlEncode("a-b_c.d~e"), "a-b_c.d~e");
    // Each UTF-8 byte is escaped separately, with upper-case hex.
    EXPECT_EQ(StringExtensions::urlEncode("中"), "%E4%B8%AD");
    // Every reserved character and % itself is escaped; only letters, digits and - _ . ~ pass
    // through.
    EXPECT_EQ(StringExtensions::urlEncode("!*'\"();:@&=+$,/?%#[] "),
              "%21%2A%27%22%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20");
}

TEST_F(HelpersTest, FormatsAreFilledInOrderAndATextIsNeverReadAsAFormat) {
    struct Case {
        const char* format;
        std::vector<std::string> texts;
        const char* filled;
    } cases[] = {
        {"%@ for iPhone v%@ 反馈建议", {"扎沃", "2.1"}, "扎沃 for iPhone v2.1 反馈建议"},
        {"登录失败！%ld - %@", {"-1001", "timed out"}, "登录失败！-1001 - timed out"},
        {"%2$@ then %1$@", {"a", "b"}, "b then a"},
        {"100%% %@", {"x"}, "100% x"},
        {"%@ and %@", {"only"}, "only and "},
        {"%@ then %@", {"%@", "second"}, "%@ then second"},
        {"trailing %", {"x"}, "trailing %"},
    };
    // %@ and %ld both take the next text in order and %2$@ picks a text by position. %% yields one
    // %, missing texts fill in as empty, an inserted text is never scanned for specifiers, and a
    // lone trailing % is kept.
    for (const auto& c : cases) EXPECT_EQ(StringExtensions::fillFormat(c.format, c.texts), c.filled) << c.format;
}

TEST_F(HelpersTest, NumericComparisonOrdersVersionsByValue) {
    struct Case {
        const char *a, *b;
        int order;
    };
    // Components compare by value, so 10.0 sorts after 7.0 and 007.0 equals 7.0; "7" sorts before
    // "7.0", and a twenty-digit component still compares as larger.
    for (auto c : std::vector<Case>{{"6.1.3", "7.0", -1},
                                    {"7.0", "7.0", 0},
                                    {"7.1", "7.0", 1},
                                    {"10.0", "7.0", 1},
                                    {"7", "7.0", -1},
                                    {"007.0", "7.0", 0},
                                    {"99999999999999999999", "7.0", 1}})
        EXPECT_EQ(StringExtensions::compareNumeric(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST_F(HelpersTest, TextFieldsDrawTheirText10PointsInFromEachSide) {
    // install() applies the global overrides that the inset behaviour depends on.
    AppCategories::install();
    auto field = View::make<TextField>(Rect{20, 30, 300, 40});
    // Bounds are 300 wide, so the text rect starts at x 10 and is 300 - 2*10 = 280 wide; height
    // and y are unchanged.
    EXPECT_EQ(field->textRectForBounds(field->bounds()), (Rect{10, 0, 280, 40}));
    EXPECT_EQ(field->editingRectForBounds(field->bounds()), (Rect{10, 0, 280, 40}));
}

TEST_F(HelpersTest, TappableImageSendsItsActionOnlyToALiveTargetThatResponds) {
    auto image = View::make<CustomImageView>(Rect{0, 0, 320, 160});
    // tapGesture reports whether a tap was handled; with no target there is no recogniser.
    EXPECT_FALSE(image->tapGesture()) << "never given a target: no recogniser, nothing happens";

    auto target = std::make_shared<int>(0);
    CustomImageView* sender = nullptr;
    // The callback receives the tapped view itself, which the sender check relies on.
    image->addTarget(target, [&](CustomImageView& s) { sender = &s; ++*target; });
    // Adding a target turns on user interaction.
    EXPECT_TRUE(image->userInteractionEnabled);
    image->tapGesture();
    EXPECT_EQ(*target, 1);
    EXPECT_EQ(sender, image.get());

    auto deaf = View::make<CustomImageView>();
    // A null callback stands for a target that does not respond, so the tap changes nothing.
    deaf->addTarget(target, nullptr);  // a target that does not respond
    deaf->tapGesture();
    EXPECT_EQ(*target, 1);

    target.reset();
    // The image does not keep the target alive: after reset, the tap is ignored and sender keeps
    // its earlier value.
    image->tapGesture();  // target gone: ignored, no dangling call
    EXPECT_EQ(sender, image.get());
}

class NavigationBlockTest : public HelpersTest {
protected:
    // Each test gets a fresh stack whose root is a plain ViewController.
    std::shared_ptr<NavigationController> nav = NavigationController::withRoot(std::make_shared<ViewController>());
    void SetUp() override {
        HelpersTest::SetUp();
        // Transitions and their completions need the controller on screen in the key window.
        Application::shared().ensureKeyWindow()->setRootViewController(nav);
    }
};

TEST_F(NavigationBlockTest, OnlyTheLatestCompletionRunsWhenItsDestinationIsShown) {
    std::vector<std::string> ran;
    auto first = std::make_shared<ViewController>();
    auto second = std::make_shared<ViewController>();
    NavigationBlock::pushViewController(*nav, first, true, [&] { ran.push_back("first"); });
    // A second push before the first transition ends replaces the pending completion, so only
    // "second" runs once kTransitionDuration has passed on the main run loop.
    NavigationBlock::pushViewController(*nav, second, true, [&] { ran.push_back("second"); });
    EXPECT_TRUE(ran.empty());
    platform::RunLoop::main().advance(kTransitionDuration);
    EXPECT_EQ(ran, (std::vector<std::string>{"second"}));
    EXPECT_FALSE(NavigationBlock::hasPendingDestination());
}

TEST_F(NavigationBlockTest, PopAtTheRootDoesNothingAndPopsReachTheirDestinations) {
    bool ran = false;
    // With only the root on the stack there is nothing to pop, so neither completion runs and no
    // delegate is installed.
    NavigationBlock::popViewControllerAnimated(*nav, false, [&] { ran = true; });
    NavigationBlock::popToRootViewControllerAnimated(*nav, false, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_FALSE(nav->delegate.lock()) << "the delegate is left alone";

    auto a = std::make_shared<ViewController>(), b = std::make_shared<ViewController>();
    nav->pushViewController(a, false);
    nav->pushViewController(b, false);
    // A non-animated pop reaches its destination and runs the completion before returning.
    NavigationBlock::popViewControllerAnimated(*nav, false, [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(nav->topViewController(), a);
    ran = false;
    // Passing no completion still pops the stack back to its root.
    NavigationBlock::popToRootViewControllerAnimated(*nav, false, nullptr);  // no completion: slots kept
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_FALSE(ran);
}

TEST_F(HelpersTest, NavigationControllersAnswerRotationWithTheirTopScreen) {
    struct Landscape : ViewController {
        // Overrides both rotation queries; after install(), the navigation controller forwards
        // these queries to its top screen.
        unsigned supportedInterfaceOrientations() const override { return MaskLandscape; }
        bool shouldAutorotate() const override { return false; }
    };
    AppCategories::install();
    auto nav = NavigationController::withRoot(std::make_shared<ViewController>());
    nav->pushViewController(std::make_shared<Landscape>(), false);
    EXPECT_EQ(nav->supportedInterfaceOrientations(), MaskLandscape);
    EXPECT_FALSE(nav->shouldAutorotate());
}

TEST_F(HelpersTest, ViewConveniencesMoveEdgesAndFindViews) {
    auto root = View::make<View>(Rect{0, 0, 320, 480});
    auto child = View::make<View>(Rect{10, 20, 100, 50});
    auto label = View::make<Label>();
    label->tag = 5;
    root->addSubview(child);
    child->addSubview(label);
    // setAright keeps the width and sets x = 300 - 100 = 200; setAbottom sets y = 100 - 50 = 50.
    ViewAddition::setAright(*child, 300);
    ViewAddition::setAbottom(*child, 100);
    EXPECT_EQ(child->frame(), (Rect{200, 50, 100, 50}));
    // The centre goes to 160, so x = 160 - 100/2 = 110.
    ViewAddition::setCenterX(*child, 160);
    EXPECT_EQ(child->frame().x, 110);
    // The class search reaches the label two levels down; the tag search checks direct subviews
    // only, so it finds the label from child but not from root.
    EXPECT_EQ(ViewAddition::descendantOrSelfWithClass<Label>(root), label);
    EXPECT_FALSE(ViewAddition::subviewWithTag(*root, 5)) << "direct subviews only";
    EXPECT_EQ(ViewAddition::subviewWithTag(*child, 5), label);

    auto vc = std::make_shared<ViewController>();
    vc->view()->addSubview(root);
    // The owning controller is found by walking up from the label through its superviews to vc's
    // view.
    EXPECT_EQ(ViewAddition::viewController(*label), vc);
    // Starting from a controller's own view finds nothing, because the walk begins at the
    // superview.
    EXPECT_FALSE(ViewAddition::viewController(*vc->view())) << "starts from the superview";
}

TEST_F(HelpersTest, ThumbnailFitsTheImageCentred) {
    // A 100x50 image in a 50x50 box scales by min(50/100, 50/50) = 0.5 to 50x25 and is centred at
    // y = (50 - 25) / 2 = 12.5; the result image is always the full box size.
    auto wide = ImageThumb::thumbnailWithImageWithoutScale(Image::named("a", {100, 50}), {50, 50});
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->drawnRect, (Rect{0, 12.5, 50, 25}));
    EXPECT_EQ(wide->image.size, (Size{50, 50}));
    auto tall = ImageThumb::thumbnailWithImageWithoutScale(Image::named("b", {50, 100}), {50, 50});
    EXPECT_EQ(tall->drawnRect, (Rect{12.5, 0, 25, 50}));
    // A missing image gives no thumbnail at all.
    EXPECT_FALSE(ImageThumb::thumbnailWithImageWithoutScale(std::nullopt, {50, 50}));
    auto empty = ImageThumb::thumbnailWithImageWithoutScale(Image::named("c", {0, 0}), {50, 50});
    EXPECT_EQ(empty->drawnRect, (Rect{})) << "a zero-sized source draws nothing (no division by zero)";
}

}  // namespace
