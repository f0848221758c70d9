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
#include "gui/ClassHierarchy.h"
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
  gui::ClassHierarchy& classes() { return *windows->classHierarchy; }
  // The windows' parts, by the object names they carry.
  QTreeView* hierarchyTree() { return Part<QTreeView>(hierarchy(), "tree"); }
  QLineEdit* objText() { return Part<QLineEdit>(search(), "ObjText"); }
  QCheckBox* exactPhrase() { return Part<QCheckBox>(search(), "cbExactPhrase"); }
  QListView* resultList() { return Part<QListView>(search(), "SrchRslts"); }
  QAbstractItemModel* results() { return resultList()->model(); }

  template <typename T>
  static T* Part(QWidget& window, const char* name) {
    T* part = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(part, nullptr) << name;
    return part;
  }

  // The first node of the class tree with this text.
  QModelIndex Node(const char* text) {
    return classes().Model().IndexOf(FindNodeByText(classes().Model().Tree(), text));
  }
  // Selects as the user does.
  void Select(QTreeView* view, const char* text) {
    const QModelIndex node = Node(text);
    ASSERT_TRUE(node.isValid()) << text;
    for (QModelIndex up = node.parent(); up.isValid(); up = up.parent()) view->expand(up);
    view->setCurrentIndex(node);
  }
  QString Declaration() { return PaneText(*ui().SynEdit3()); }

  // Types text into the search field and presses Enter.
  void Search(const QString& text, bool exact) {
    exactPhrase()->setChecked(exact);
    objText()->clear();
    QTest::keyClicks(objText(), text);
    QTest::keyClick(objText(), Qt::Key_Return);
  }
};

// The root stands for no class of the file: selecting it empties the pane,
// which would otherwise go on showing the class selected before.
TEST_F(ClassTrees, SelectingAClassShowsItsDeclarationAndTObjectNone) {
  Select(ui().tree1(), "TForm2");
  EXPECT_TRUE(Declaration().contains(QStringLiteral("\nTForm2 = class(TForm)\n")));
  EXPECT_EQ(classes().ActiveClassTree(), ui().tree1());

  Select(ui().tree1(), "TObject");
  EXPECT_EQ(Declaration(), QString());
  EXPECT_EQ(Current(*ui().tree1()), QStringLiteral("TObject"));

  ui().Openinnewwindow1()->trigger();
  Select(hierarchyTree(), "TForm1");
  EXPECT_TRUE(Declaration().contains(QStringLiteral("\nTForm1 = class(TForm)\n")));
  Select(hierarchyTree(), "TObject");
  EXPECT_EQ(Declaration(), QString());
}

TEST_F(ClassTrees, HierarchyWindowSelectionFollowsInTheObjectsTree) {
  ui().Openinnewwindow1()->trigger();
  ASSERT_TRUE(hierarchy().isVisible());
  EXPECT_EQ(hierarchy().windowTitle(), QStringLiteral("Class hierarchy"));

  Select(hierarchyTree(), "TButton");
  EXPECT_EQ(Current(*ui().tree1()), QStringLiteral("TButton"));
  EXPECT_TRUE(Declaration().contains(QStringLiteral("\nTButton = class(TWinControl)\n")));
  EXPECT_EQ(classes().ActiveClassTree(), hierarchyTree());

  // A click in the objects tree leaves the hierarchy window open beside it.
  const QModelIndex root = ui().objectsModel()->index(0, 0);
  QTest::mouseClick(ui().tree1()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    ui().tree1()->visualRect(root).center());
  EXPECT_TRUE(hierarchy().isVisible());
  EXPECT_EQ(classes().ActiveClassTree(), ui().tree1());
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
  QTest::keyClicks(objText(), QStringLiteral("form"));
  QTest::keyClick(objText(), Qt::Key_Escape);
  EXPECT_FALSE(search().isVisible());
}

TEST_F(ClassTrees, ShowingTheHierarchyWindowKeepsTheObjectsTreeSelection) {
  Select(ui().tree1(), "TButton");
  ui().Openinnewwindow1()->trigger();
  // The hierarchy tree gets the focus, which moves its current item by itself.
  QFocusEvent focus(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
  QCoreApplication::sendEvent(hierarchyTree(), &focus);
  Settle();

  EXPECT_EQ(Current(*ui().tree1()), QStringLiteral("TButton"));
  EXPECT_TRUE(Declaration().contains(QStringLiteral("\nTButton = class(TWinControl)\n")));
  EXPECT_EQ(classes().ActiveClassTree(), ui().tree1());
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
  QTreeView& tree = *hierarchyTree();
  EXPECT_EQ(hintAt(tree, tree.visualRect(classes().Model().index(0, 0)).center()),
            QStringLiteral("0xD objects"));
  QToolTip::hideText();
}

TEST_F(ClassTrees, SearchFindsNodesByPartOrByTheWholeText) {
  QTest::keyClick(ui().tree1(), Qt::Key_F3);
  ASSERT_TRUE(search().isVisible());
  EXPECT_EQ(search().windowTitle(), QStringLiteral("Object search"));
  EXPECT_FALSE(exactPhrase()->isChecked());

  Search(QStringLiteral("form"), false);
  EXPECT_EQ(Rows(*results()),
            (QStringList{"TCustomForm", "TForm", "TForm1", "TForm2", "TMessageForm"}));
  Search(QStringLiteral("tobject"), true);
  EXPECT_EQ(Rows(*results()), QStringList{QStringLiteral("TObject")});
  Search(QStringLiteral("tform"), true);
  EXPECT_EQ(Rows(*results()), QStringList{QStringLiteral("TForm")});

  // An empty text keeps the results.
  objText()->clear();
  QTest::keyClick(objText(), Qt::Key_Return);
  EXPECT_EQ(Rows(*results()), QStringList{QStringLiteral("TForm")});

  // A text the image's code page cannot hold names nothing.
  objText()->setText(QStringLiteral("form\u2713"));
  QTest::keyClick(objText(), Qt::Key_Return);
  EXPECT_EQ(Rows(*results()), QStringList());
}

TEST_F(ClassTrees, PickingAResultSelectsItInTheTreeWhoseSelectionChangedLast) {
  // No class tree has been selected in yet: picking does nothing.
  ui().Searchobject1()->trigger();
  Search(QStringLiteral("label"), false);
  ASSERT_EQ(Rows(*results()), QStringList{QStringLiteral("TLabel")});
  resultList()->setCurrentIndex(results()->index(0, 0));
  QTest::keyClick(resultList()->viewport(), Qt::Key_Return);
  EXPECT_EQ(Current(*ui().tree1()), QString());

  Select(ui().tree1(), "TPersistent");
  QListView& list = *resultList();
  DoubleClick(list.viewport(), list.visualRect(results()->index(0, 0)).center());
  EXPECT_EQ(Current(*ui().tree1()), QStringLiteral("TLabel"));
  EXPECT_TRUE(Declaration().contains(QStringLiteral("\nTLabel = class(TControl)\n")));

  // The root carries no address; its result selects the first such node.
  Search(QStringLiteral("TObject"), true);
  list.setCurrentIndex(results()->index(0, 0));
  QTest::keyClick(list.viewport(), Qt::Key_Return);
  EXPECT_EQ(Current(*ui().tree1()), QStringLiteral("TObject"));
}

// Both class trees show the one class tree, so either searches it.
TEST_F(ClassTrees, HierarchyWindowsMenuAndF3OpenTheSearch) {
  ui().Openinnewwindow1()->trigger();
  Part<QAction>(hierarchy(), "Searchobject1")->trigger();
  EXPECT_TRUE(search().isVisible());
  Search(QStringLiteral("tform1"), true);
  EXPECT_EQ(Rows(*results()), QStringList{QStringLiteral("TForm1")});
  search().close();
  QTest::keyClick(hierarchyTree(), Qt::Key_F3);
  EXPECT_TRUE(search().isVisible());
  EXPECT_EQ(Rows(*results()), QStringList());
}

// One model, one current class: a class chosen in either tree, or picked in
// the search, is selected in both, and its declaration shown once.
TEST_F(ClassTrees, BothTreesShowOneModelAndFollowOneSelection) {
  EXPECT_EQ(ui().tree1()->model(), hierarchyTree()->model());
  ui().Openinnewwindow1()->trigger();

  Select(ui().tree1(), "TForm2");
  EXPECT_EQ(Current(*hierarchyTree()), QStringLiteral("TForm2"));
  EXPECT_EQ(classes().ActiveClassTree(), ui().tree1());

  Select(hierarchyTree(), "TLabel");
  EXPECT_EQ(Current(*ui().tree1()), QStringLiteral("TLabel"));
  EXPECT_EQ(classes().ActiveClassTree(), hierarchyTree());
  EXPECT_TRUE(Declaration().contains(QStringLiteral("\nTLabel = class(TControl)\n")));

  ui().Searchobject1()->trigger();
  Search(QStringLiteral("tbutton"), true);
  resultList()->setCurrentIndex(results()->index(0, 0));
  QTest::keyClick(resultList()->viewport(), Qt::Key_Return);
  EXPECT_EQ(Current(*ui().tree1()), QStringLiteral("TButton"));
  EXPECT_EQ(Current(*hierarchyTree()), QStringLiteral("TButton"));
  EXPECT_EQ(classes().ActiveClassTree(), hierarchyTree());
  EXPECT_TRUE(Declaration().contains(QStringLiteral("\nTButton = class(TWinControl)\n")));
}

TEST_F(ClassTrees, SearchOverAnEmptyTreeClosesTheWindow) {
  ui().Searchobject1()->trigger();
  ASSERT_TRUE(search().isVisible());
  search().OpenSearch();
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
