// The class trees: the objects tree and its declaration pane, the class
// hierarchy window kept in step with it, and the object search.
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QCheckBox>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolTip>
#include <QTreeView>

#include "GuiFixture.h"
#include "gui/AddressListModel.h"
#include "gui/NodeTreeModel.h"
#include "gui/ObjSearchWindow.h"
#include "gui/ObjTreeWindow.h"

namespace quiva::testing {
namespace {

class ClassTrees : public GuiTest {
 protected:
  ClassTrees() { Open(SamplePath()); }

  gui::TfObjTree& hierarchy() { return *windows->fObjTree; }
  gui::TfObjSrch& search() { return *windows->fObjSrch; }

  // The first node of view's tree with this text.
  QModelIndex Node(QTreeView* view, const char* text) {
    return hierarchy().FindNodeByText(view, text);
  }
  void Select(QTreeView* view, const char* text) {
    const QModelIndex node = Node(view, text);
    ASSERT_TRUE(node.isValid()) << text;
    gui::TfObjTree::SelectNode(view, node);
  }
  QString Declaration() { return PaneText(*ui().SynEdit3()); }

  // Types text into the search field and presses Enter.
  void Search(const QString& text, bool exact) {
    search().cbExactPhrase->setChecked(exact);
    search().ObjText->clear();
    QTest::keyClicks(search().ObjText, text);
    QTest::keyClick(search().ObjText, Qt::Key_Return);
  }
};

// The root stands for no class of the file: selecting it empties the pane,
// which would otherwise go on showing the class selected before.
TEST_F(ClassTrees, SelectingAClassShowsItsDeclarationAndTObjectNone) {
  Select(ui().tree1(), "TForm2");
  EXPECT_TRUE(Declaration().contains(QStringLiteral("\nTForm2 = class(TForm)\n")));
  EXPECT_EQ(hierarchy().ActiveClassTree, ui().tree1());

  Select(ui().tree1(), "TObject");
  EXPECT_EQ(Declaration(), QString());
  EXPECT_EQ(Current(*ui().tree1()), QStringLiteral("TObject"));

  ui().Openinnewwindow1()->trigger();
  Select(hierarchy().tree, "TForm1");
  EXPECT_TRUE(Declaration().contains(QStringLiteral("\nTForm1 = class(TForm)\n")));
  Select(hierarchy().tree, "TObject");
  EXPECT_EQ(Declaration(), QString());
}

TEST_F(ClassTrees, HierarchyWindowSelectionFollowsInTheObjectsTree) {
  ui().Openinnewwindow1()->trigger();
  ASSERT_TRUE(hierarchy().isVisible());
  EXPECT_EQ(hierarchy().windowTitle(), QStringLiteral("Class hierarchy"));

  Select(hierarchy().tree, "TButton");
  EXPECT_EQ(Current(*ui().tree1()), QStringLiteral("TButton"));
  EXPECT_TRUE(Declaration().contains(QStringLiteral("\nTButton = class(TWinControl)\n")));
  EXPECT_EQ(hierarchy().ActiveClassTree, hierarchy().tree);

  // A click in the objects tree leaves the hierarchy window open beside it.
  const QModelIndex root = ui().objectsModel()->index(0, 0);
  QTest::mouseClick(ui().tree1()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    ui().tree1()->visualRect(root).center());
  EXPECT_TRUE(hierarchy().isVisible());
  EXPECT_EQ(hierarchy().ActiveClassTree, ui().tree1());
}

// Both are windows of their own beside the main window: neither is kept on
// top of it, nor owned by it (a window manager keeps an owned window above
// its owner).
TEST_F(ClassTrees, TheHierarchyAndSearchWindowsDoNotStayOnTop) {
  for (QWidget* window : std::initializer_list<QWidget*>{&hierarchy(), &search()}) {
    SCOPED_TRACE(window->objectName().toStdString());
    EXPECT_TRUE(window->isWindow());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window->parentWidget(), nullptr);
  }
}

TEST_F(ClassTrees, EscapeClosesTheSearchWindow) {
  QTest::keyClick(ui().tree1(), Qt::Key_F3);
  ASSERT_TRUE(search().isVisible());
  QTest::keyClicks(search().ObjText, QStringLiteral("form"));
  QTest::keyClick(search().ObjText, Qt::Key_Escape);
  EXPECT_FALSE(search().isVisible());
}

TEST_F(ClassTrees, ShowingTheHierarchyWindowKeepsTheObjectsTreeSelection) {
  Select(ui().tree1(), "TButton");
  ui().Openinnewwindow1()->trigger();
  // The hierarchy tree gets the focus, which moves its current item by itself.
  QFocusEvent focus(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
  QCoreApplication::sendEvent(hierarchy().tree, &focus);
  Settle();

  EXPECT_EQ(Current(*ui().tree1()), QStringLiteral("TButton"));
  EXPECT_TRUE(Declaration().contains(QStringLiteral("\nTButton = class(TWinControl)\n")));
  EXPECT_EQ(hierarchy().ActiveClassTree, ui().tree1());
}

TEST_F(ClassTrees, TheObjectCountHintShowsOverTheItemsToo) {
  const auto hintAt = [](QTreeView& view, QPoint at) {
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view.viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  QTreeView& objects = *ui().tree1();
  const QRect root = objects.visualRect(ui().objectsModel()->index(0, 0));
  ASSERT_TRUE(root.isValid());
  EXPECT_EQ(hintAt(objects, root.center()), QStringLiteral("0xD objects"));
  EXPECT_EQ(hintAt(objects, QPoint(root.center().x(), objects.viewport()->height() - 2)),
            QStringLiteral("0xD objects"));
  ui().Openinnewwindow1()->trigger();
  QTreeView& tree = *hierarchy().tree;
  EXPECT_EQ(hintAt(tree, tree.visualRect(hierarchy().Model().index(0, 0)).center()),
            QStringLiteral("0xD objects"));
  QToolTip::hideText();
}

TEST_F(ClassTrees, SearchFindsNodesByPartOrByTheWholeText) {
  QTest::keyClick(ui().tree1(), Qt::Key_F3);
  ASSERT_TRUE(search().isVisible());
  EXPECT_EQ(search().windowTitle(), QStringLiteral("Object search"));
  EXPECT_EQ(search().Target(), ui().tree1());
  EXPECT_FALSE(search().cbExactPhrase->isChecked());

  Search(QStringLiteral("form"), false);
  EXPECT_EQ(Rows(*search().results),
            (QStringList{"TCustomForm", "TForm", "TForm1", "TForm2", "TMessageForm"}));
  Search(QStringLiteral("tobject"), true);
  EXPECT_EQ(Rows(*search().results), QStringList{QStringLiteral("TObject")});
  Search(QStringLiteral("tform"), true);
  EXPECT_EQ(Rows(*search().results), QStringList{QStringLiteral("TForm")});

  // An empty text keeps the results.
  search().ObjText->clear();
  QTest::keyClick(search().ObjText, Qt::Key_Return);
  EXPECT_EQ(Rows(*search().results), QStringList{QStringLiteral("TForm")});

  // A text the image's code page cannot hold names nothing.
  search().ObjText->setText(QStringLiteral("form\u2713"));
  QTest::keyClick(search().ObjText, Qt::Key_Return);
  EXPECT_EQ(Rows(*search().results), QStringList());
}

TEST_F(ClassTrees, PickingAResultSelectsItInTheTreeWhoseSelectionChangedLast) {
  // No class tree has been selected in yet: picking does nothing.
  ui().Searchobject1()->trigger();
  Search(QStringLiteral("label"), false);
  ASSERT_EQ(Rows(*search().results), QStringList{QStringLiteral("TLabel")});
  search().SrchRslts->setCurrentIndex(search().results->index(0, 0));
  QTest::keyClick(search().SrchRslts->viewport(), Qt::Key_Return);
  EXPECT_EQ(Current(*ui().tree1()), QString());

  Select(ui().tree1(), "TPersistent");
  QListView& results = *search().SrchRslts;
  DoubleClick(results.viewport(), results.visualRect(search().results->index(0, 0)).center());
  EXPECT_EQ(Current(*ui().tree1()), QStringLiteral("TLabel"));
  EXPECT_TRUE(Declaration().contains(QStringLiteral("\nTLabel = class(TControl)\n")));

  // The root carries no address; its result selects the first such node.
  Search(QStringLiteral("TObject"), true);
  results.setCurrentIndex(search().results->index(0, 0));
  QTest::keyClick(results.viewport(), Qt::Key_Return);
  EXPECT_EQ(Current(*ui().tree1()), QStringLiteral("TObject"));
}

TEST_F(ClassTrees, HierarchyWindowsMenuSearchesItsOwnTree) {
  ui().Openinnewwindow1()->trigger();
  hierarchy().Searchobject1->trigger();
  EXPECT_EQ(search().Target(), hierarchy().tree);
  // F3 in the hierarchy tree searches the objects tree, which holds the same nodes.
  QTest::keyClick(hierarchy().tree, Qt::Key_F3);
  EXPECT_EQ(search().Target(), ui().tree1());
}

TEST_F(ClassTrees, SearchOverAnEmptyTreeClosesTheWindow) {
  ui().Searchobject1()->trigger();
  ASSERT_TRUE(search().isVisible());
  search().OpenSearch(hierarchy().tree);
  EXPECT_TRUE(search().isVisible());
  ui().ClosePE1()->trigger();
  EXPECT_FALSE(search().isVisible());
  ui().Searchobject1()->trigger();
  EXPECT_FALSE(search().isVisible());
  // Without nodes, the hierarchy window is not shown either.
  ui().Openinnewwindow1()->trigger();
  EXPECT_FALSE(hierarchy().isVisible());
}

}  // namespace
}  // namespace quiva::testing
