// The notices screen against the loopback server: cards of the server's notices, removal on the device
// with renumbering, the card sizes that follow the body, and the image shown when there are none.

#include "tests/support/RunningApp.h"
#include "ui/TextMeasurer.h"
#include "screens/account/SMSNotifierViewController.h"
#include "tests/screens/account/AccountFixture.h"
#include "ui/TableViewCell.h"

namespace account_test {
namespace {

using NotifierScreen = SMSNotifierViewController;

class Notices : public AccountFixture {
 protected:
  // Opens the home screen, then makes the notices screen through the factory and pushes it over
  // home. It settles the UI and waits for requests so the server's reply has built the cards
  // before the screen is returned.
  NotifierScreen& open() {
    openHome();
    auto screen = testsupport::runningFactory().instantiateViewControllerWithIdentifier("sNotifier");
    homeScreen().navigationController()->pushViewController(screen, true);
    h().settle();
    settleRequests();
    auto* s = dynamic_cast<NotifierScreen*>(h().topScreen());
    EXPECT_NE(s, nullptr) << top();
    return *s;
  }
  // The texts of the visible cards' captions ("信息通知<n>"), top to bottom.
  std::vector<std::string> captions() {
    std::vector<std::string> out;
    // Takes labels that start with "信息通知" but are not exactly that text, so the screen title
    // "信息通知" is left out and only numbered captions remain.
    auto caption = [](const ui::Label& l) { return l.text().rfind("信息通知", 0) == 0 && l.text() != "信息通知"; };
    for (ui::Label* l : h().findAll<ui::Label>(caption))
      out.push_back(l->text());
    return out;
  }
  // Taps the delete image of card `index` and confirms.
  void remove(NotifierScreen& screen, std::size_t index) {
    // at() throws for an index past the cards on show, rather than reading beyond them.
    ui::View& card = *screen.msgArr().at(index);
    ui::View* image = nullptr;
    // Searches the card's direct subviews for the image named "center_delect"; if several match,
    // the last one wins.
    for (const auto& v : card.subviews())
      if (auto* iv = dynamic_cast<ui::ImageView*>(v.get()); iv && iv->image() && iv->image()->name() == "center_delect")
        image = iv;
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(h().tap(*image));
    h().settle();
    // The confirmation alert must show the screen's delete message before "确定" is pressed.
    ASSERT_NE(h().alert(), nullptr);
    EXPECT_EQ(h().alert()->message(), NotifierScreen::kDeleteMessage);
    ASSERT_TRUE(h().press("确定"));
    h().settle();
  }
};

// Each notice is [title, body, date]; the captions number the cards 1..3 in this order.
const char* kThree = R"({"notices": [["第一条", "正文一", "2013-07-01"], ["第二条", "正文二", "2013-07-02"],
                                      ["第三条", "正文三", "2013-07-03"]]})";

TEST_F(Notices, RemovingACardRenumbersTheOthersAndReopeningBringsItBack) {
  scenario(kThree);
  NotifierScreen& screen = open();
  EXPECT_EQ(screen.title(), "信息通知");
  ASSERT_EQ(requests("sys/GetAnnouncement/2.1/GKSample").size(), 1u);
  EXPECT_EQ(captions(), (std::vector<std::string>{"信息通知1", "信息通知2", "信息通知3"}));
  EXPECT_NE(h().label("第二条"), nullptr);
  EXPECT_NE(h().label("2013-07-02"), nullptr);

  // Clearing the journal here lets the check below see only requests made by the removal.
  server().clearJournal();
  remove(screen, 1);
  EXPECT_EQ(captions(), (std::vector<std::string>{"信息通知1", "信息通知2"}));
  EXPECT_EQ(h().label("第二条"), nullptr);
  ASSERT_EQ(screen.msgArr().size(), 2u);
  // After removing index 1, the old third card moves to index 1 and takes tag 1. Its data row
  // moves down with it, so serviceAmtArr()[1] now holds "第三条".
  EXPECT_EQ(screen.msgArr()[1]->tag(), 1);
  EXPECT_EQ(screen.serviceAmtArr()[1][0], core::Value("第三条"));
  EXPECT_TRUE(requests("/api/").empty()) << "nothing is sent for a removal";

  // A refused confirmation keeps the card.
  ui::View& card = *screen.msgArr()[0];
  // Taps the first card's delete image but answers "取消", so the card count must stay 2.
  for (const auto& v : card.subviews())
    if (auto* iv = dynamic_cast<ui::ImageView*>(v.get()); iv && iv->image() && iv->image()->name() == "center_delect") {
      ASSERT_TRUE(h().tap(*iv));
      h().settle();
      ASSERT_TRUE(h().press("取消"));
      h().settle();
    }
  EXPECT_EQ(screen.msgArr().size(), 2u);

  // Popping and opening again reloads from the server, so the card removed on the device comes
  // back.
  homeScreen().navigationController()->popViewController(false);
  h().settle();
  open();
  EXPECT_EQ(captions(), (std::vector<std::string>{"信息通知1", "信息通知2", "信息通知3"}));
}

TEST_F(Notices, ACardAndItsRowGrowWithTheBody) {
  // 400 characters make the body wrap over many lines at a width of 280.
  const std::string longBody(400, 'x');
  scenario(R"({"notices": [["短", "一行", "2013-07-01"], ["长", ")" + longBody + R"(", "2013-07-02"]]})");
  NotifierScreen& screen = open();
  ASSERT_EQ(screen.msgArr().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const std::string text = i == 0 ? "一行" : longBody;
    // The expected body height is measured as the screen does it: Helvetica 15 in a box 280 wide
    // and up to 2000 tall.
    const double body = ui::sizeWithFont(text, ui::Font::named("Helvetica", 15), {280, 2000}).height;
    const ui::Rect card = screen.msgArr()[i]->frame();
    // The card sits at (20, 10), 280 wide and body + 100 tall, and its row is 30 taller. For
    // example, a body of 18 gives a card of 118 and a row of 148.
    EXPECT_EQ(card, (ui::Rect{20, 10, 280, body + 100}));
    EXPECT_EQ(screen.tableView()->rectForRowAtIndexPath({0, static_cast<int>(i)}).size.height, card.size.height + 30);
  }
  EXPECT_GT(screen.msgArr()[1]->frame().size.height, screen.msgArr()[0]->frame().size.height + 50);
}

TEST_F(Notices, NoNoticesShowTheEmptyImage) {
  struct Case {
    const char* name;
    std::string scenario;
    core::Value fault;
  };
  // There are three ways to have no notices: a dropped request, a reply whose Body is null, and an
  // empty list.
  const Case cases[] = {
      {"failed request", "",
       core::Dictionary{{"path", "/api/1.0/json/sys/GetAnnouncement/*"}, {"drop", true}, {"count", 2}}},
      {"null body", "",
       core::Dictionary{{"path", "/api/1.0/json/sys/GetAnnouncement/*"},
                        {"body", R"({"Body": null, "Message": "", "LoginState": 0})"}}},
      {"empty list", R"({"notices": []})", core::Value()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting the server between cases keeps one case's scenario or fault from reaching the
    // next.
    ASSERT_TRUE(server().reset());
    if (!c.scenario.empty()) scenario(c.scenario);
    if (!c.fault.isNil()) fault(c.fault);
    NotifierScreen& screen = open();
    ASSERT_NE(screen.noNoticesView(), nullptr);
    EXPECT_EQ(screen.noNoticesView()->image()->name(), NotifierScreen::kNoNoticesImage);
    // The empty image must fill exactly the screen's visible area.
    EXPECT_EQ(h().visibleRect(*screen.noNoticesView()), h().visibleRect(screen.view()));
    // Popping the screen lets the next case open it fresh.
    homeScreen().navigationController()->popViewController(false);
    h().settle();
  }
}

TEST_F(Notices, RemovingTheLastNoticeShowsTheEmptyImage) {
  scenario(R"({"notices": [["唯一", "正文", "2013-07-01"]]})");
  NotifierScreen& screen = open();
  // No empty image is shown while a notice is still on the screen.
  EXPECT_EQ(screen.noNoticesView(), nullptr);
  remove(screen, 0);
  ASSERT_NE(screen.noNoticesView(), nullptr);
  EXPECT_EQ(h().visibleRect(*screen.noNoticesView()), h().visibleRect(screen.view()));
  EXPECT_TRUE(captions().empty());
}

}  // namespace
}  // namespace account_test
