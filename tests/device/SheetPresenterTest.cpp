// The sheet presenter over a plain window and plain flags, with the main scheduler under the test's
// hand: a flag opens a window-modal dialog, every way of closing ends in the flag, a stray close in
// any order never wedges it, keyed sheets, one sheet at a time and the sizes.
#include "Q27AU/device/SheetPresenter.h"
#include "platform/Dispatch.h"

#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace q27;

namespace {

class SheetPresenterTest : public ::testing::Test {
protected:
    ManualScheduler main;
    ScopedMainScheduler scoped{main};
    std::unique_ptr<QWidget> window = [] {
        auto w = std::make_unique<QWidget>();
        w->resize(560, 1018);
        w->show();
        return w;
    }();
    SheetPresenter presenter{window.get()};
    int built = 0;
    std::vector<QPointer<QWidget>> contents;
    std::vector<SheetPresenter::Dismiss> dismisses;

    // Makes a sheet the test can look into; `cancel` stands in for a sheet with its own Cancel.
    SheetPresenter::Factory factory(std::function<void()> cancel = {}) {
        return [this, cancel](const SheetPresenter::Dismiss& dismiss) {
            ++built;
            auto* widget = new QWidget;
            contents.emplace_back(widget);
            dismisses.push_back(dismiss);
            return SheetPresenter::Content(widget, cancel);
        };
    }
    void bindFlag(bool& flag, SheetPresenter::Factory make, SheetPresenter::Size size = {}) {
        presenter.bind([&flag] { return flag; }, [&flag](bool on) { flag = on; }, std::move(make), size);
    }
    // What the screen does after a flag changed.
    void changed() {
        presenter.refreshSoon();
        main.runPending();
    }
};

} // namespace

TEST_F(SheetPresenterTest, AFlagOpensAWindowModalDialogAroundANewSheet) {
    bool flag = false;
    bindFlag(flag, factory());
    changed();
    EXPECT_EQ(presenter.shownDialog(), nullptr);

    flag = true;
    presenter.refreshSoon();
    presenter.refreshSoon();
    EXPECT_EQ(main.waiting(), 1u) << "a burst of changes is looked at once";
    EXPECT_EQ(presenter.shownDialog(), nullptr) << "the change has not landed before the scheduler runs";
    main.runPending();
    QDialog* dialog = presenter.shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->parentWidget(), window.get());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(dialog->isAncestorOf(contents.at(0)));
    EXPECT_EQ(dialog->size(), SheetPresenter::formSheetSize);

    changed(); // the flag still holds: the same sheet stays
    EXPECT_EQ(presenter.shownDialog(), dialog);
    EXPECT_EQ(built, 1);

    flag = false;
    changed();
    flag = true;
    changed();
    EXPECT_EQ(built, 2) << "every showing builds its sheet anew";
}

TEST_F(SheetPresenterTest, EveryWayOfClosingEndsInTheFlag) {
    const struct {
        const char* way;
        std::function<void(const SheetPresenter::Dismiss& own, QDialog&)> close;
    } ways[] = {
        {"Esc", [](const auto&, QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"the window's close", [](const auto&, QDialog& d) { d.close(); }},
        {"the sheet's own close", [](const auto& own, QDialog&) { own(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        bool flag = true;
        SheetPresenter presenter(window.get());
        presenter.bind([&flag] { return flag; }, [&flag](bool on) { flag = on; }, factory());
        presenter.refresh();
        QPointer<QDialog> dialog = presenter.shownDialog();
        ASSERT_TRUE(dialog);

        way.close(dismisses.back(), *dialog);
        EXPECT_FALSE(flag);
        EXPECT_TRUE(dialog->isVisible()) << "the dialog waits for the flag";
        presenter.refresh();
        EXPECT_EQ(presenter.shownDialog(), nullptr);
        EXPECT_TRUE(!dialog || !dialog->isVisible());
    }
}

// A dialog that goes by a way of its own (a stray accept or done, a hide) counts as closed: its flag
// ends false, and neither it nor any other sheet is kept from opening, whatever came first.
TEST_F(SheetPresenterTest, AStrayCloseInAnyOrderNeverKeepsASheetFromOpening) {
    using Step = std::function<void(QDialog&, bool& flag)>;
    const Step esc = [](QDialog& d, bool&) { QTest::keyClick(&d, Qt::Key_Escape); };
    const Step flagOff = [](QDialog&, bool& flag) { flag = false; };
    const Step accepted = [](QDialog& d, bool&) { d.accept(); };
    const Step done = [](QDialog& d, bool&) { d.done(QDialog::Rejected); };
    const Step hidden = [](QDialog& d, bool&) { d.hide(); };
    const struct {
        const char* order;
        std::vector<Step> steps;
    } orders[] = {
        {"accepted", {accepted}},
        {"done", {done}},
        {"hidden", {hidden}},
        {"flag off, then accepted", {flagOff, accepted}},
        {"accepted, then Esc", {accepted, esc}},
        {"Esc, then hidden", {esc, hidden}},
        {"hidden, then Esc and the flag off", {hidden, esc, flagOff}},
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(order.order);
        bool flag = true, other = false;
        SheetPresenter presenter(window.get());
        presenter.bind([&flag] { return flag; }, [&flag](bool on) { flag = on; }, factory());
        presenter.bind([&other] { return other; }, [&other](bool on) { other = on; }, factory());
        presenter.refresh();
        QPointer<QDialog> first = presenter.shownDialog();
        ASSERT_TRUE(first);
        for (const Step& step : order.steps) {
            if (first) step(*first, flag);
        }
        presenter.refresh();
        EXPECT_FALSE(flag);
        EXPECT_EQ(presenter.shownDialog(), nullptr);

        other = true; // another sheet opens, and closes
        presenter.refresh();
        ASSERT_NE(presenter.shownDialog(), nullptr);
        EXPECT_TRUE(presenter.shownDialog()->isVisible());
        other = false;
        presenter.refresh();

        flag = true; // and this one opens again
        presenter.refresh();
        QDialog* again = presenter.shownDialog();
        ASSERT_NE(again, nullptr);
        EXPECT_NE(again, first.data());
        EXPECT_TRUE(again->isVisible());
        EXPECT_TRUE(flag);
    }
}

TEST_F(SheetPresenterTest, ClearingTheFlagClosesTheDialogAndDeletesTheSheet) {
    bool flag = true;
    bindFlag(flag, factory());
    changed();
    QPointer<QDialog> dialog = presenter.shownDialog();
    flag = false;
    changed();
    EXPECT_FALSE(dialog->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
    EXPECT_FALSE(contents.at(0));

    flag = true;
    changed();
    dismisses.at(0)(); // a late close from the gone sheet leaves the new one alone
    EXPECT_TRUE(flag);
}

TEST_F(SheetPresenterTest, EscAndTheWindowsCloseAskTheSheetsCancel) {
    bool flag = true;
    int cancels = 0;
    bindFlag(flag, factory([&] { ++cancels; }));
    changed();
    QDialog* dialog = presenter.shownDialog();
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->close()) << "the sheet decides, and this one stays";
    changed();
    EXPECT_EQ(cancels, 2);
    EXPECT_TRUE(flag);
    EXPECT_EQ(presenter.shownDialog(), dialog);
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(SheetPresenterTest, AKeyedSheetIsANewSheetForEveryKey) {
    int a = 0, b = 0;
    const void* key = nullptr;
    presenter.bindKeyed([&] { return key; }, [&] { key = nullptr; }, factory(), {QSize(940, 700)});

    key = &a;
    changed();
    QPointer<QDialog> first = presenter.shownDialog();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->minimumSize(), QSize(940, 700));
    EXPECT_EQ(first->size(), QSize(940, 700));

    key = &b;
    changed();
    QDialog* second = presenter.shownDialog();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.data());
    EXPECT_TRUE(!first || !first->isVisible());
    EXPECT_EQ(built, 2);

    dismisses.at(0)(); // the first pad's sheet closing late leaves the second pad's alone
    EXPECT_EQ(key, &b);
    QTest::keyClick(second, Qt::Key_Escape);
    EXPECT_EQ(key, nullptr);
    changed();
    EXPECT_EQ(presenter.shownDialog(), nullptr);
}

TEST_F(SheetPresenterTest, OneSheetAtATimeInBindingOrder) {
    bool first = false, second = false;
    bindFlag(first, factory());
    bindFlag(second, factory());
    second = true;
    changed();
    QDialog* shown = presenter.shownDialog();
    EXPECT_TRUE(shown->isAncestorOf(contents.at(0)));

    first = true; // comes while the other shows: waits its turn
    changed();
    EXPECT_EQ(presenter.shownDialog(), shown);
    EXPECT_EQ(built, 1);

    QTest::keyClick(shown, Qt::Key_Escape);
    changed();
    EXPECT_FALSE(second);
    ASSERT_NE(presenter.shownDialog(), nullptr);
    EXPECT_TRUE(presenter.shownDialog()->isAncestorOf(contents.at(1)));
    EXPECT_TRUE(first);
}

TEST_F(SheetPresenterTest, MediumAndLargeHeights) {
    bool flag = true;
    bindFlag(flag, factory(), {QSize(), 0.5});
    changed();
    const QDialog* dialog = presenter.shownDialog();
    EXPECT_EQ(dialog->height(), 509);
    EXPECT_EQ(dialog->maximumHeight(), 1018);
    EXPECT_EQ(dialog->width(), SheetPresenter::formSheetSize.width());
}
