// The class hierarchy tree and the type tree built from a scanned image, and
// the walks over plain trees.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "ImageBuilder.h"
#include "analysis/QuivaCore.h"
#include "typeinfo/ClassTree.h"
#include "typeinfo/ObjectSearch.h"

namespace quiva::testing {
namespace {

// An image written to a file, opened and scanned by a core of its own.
class Scanned {
 public:
  // file_ is declared before core_, so the temporary file is written before the core opens it, and
  // since members are destroyed in reverse order the core is gone before the file is.
  explicit Scanned(const ImageBuilder& b) : file_(b.WriteTemp()) {
    core_.OpenFile(file_.Path());
    // The version text is taken from the builder's layout, so the core reads the image with the
    // layout it was written in; it is set before either scan runs.
    core_.SetCompilerVersion(VersionText(b.Layout()));
    core_.ScanClasses();
    core_.ScanTypeInfos();
  }
  TQUIVACORE& core() { return core_; }

 private:
  TempFile file_;
  TQUIVACORE core_;
};

// One line per node in display order, indented two blanks per level; the
// address follows when names alone would be ambiguous.
std::string Render(const NodeTree& tree, bool addresses = false) {
  // The callback adds one line per node, so the output has exactly one line per node in the walk.
  std::string out;
  tree.ForEachDepthFirst([&](const TreeNode& node) {
    int depth = 0;
    // Depth counts ancestors below the invisible root: the loop stops at the node whose parent is
    // null. For TComponent, TPersistent and TObject count and the root does not, so depth is 2 and
    // the indent is four blanks.
    for (const TreeNode* p = node.parent; p->parent != nullptr; p = p->parent) ++depth;
    out += std::string(2 * depth, ' ') + node.text;
    // The address is printed as bare upper-case hex with no prefix, matching the {:X} fields in
    // the expected strings.
    if (addresses) out += fmt::format("@{:X}", node.address);
    out += "\n";
    return true;
  });
  return out;
}

// The class list order decides sibling order: TControl is added before TTimer, so it comes first
// under TComponent, and TList, added after TPersistent, comes second under TObject.
TEST(BuildClassTree, NestsClassesUnderTheirParentsInClassListOrder) {
  ImageBuilder b;
  const auto tobject = b.AddClass({.name = "TObject"});
  const auto persistent = b.AddClass({.name = "TPersistent", .parent = tobject.ref});
  const auto component = b.AddClass({.name = "TComponent", .parent = persistent.ref});
  b.AddClass({.name = "TList", .parent = tobject.ref});
  b.AddClass({.name = "TControl", .parent = component.ref});
  b.AddClass({.name = "TTimer", .parent = component.ref});
  Scanned img(b);

  const ClassTree tree = BuildClassTree(img.core());
  EXPECT_EQ(Render(tree.tree),
            "TObject\n"
            "  TPersistent\n"
            "    TComponent\n"
            "      TControl\n"
            "      TTimer\n"
            "  TList\n");
  // Breadth first, the root first; the root class itself has no parent name
  // and is placed nowhere.
  std::vector<std::string> order;
  // classNodeList is breadth first: every node on one level comes before any node on the next.
  for (const TreeNode* node : tree.classNodeList) order.push_back(node->text);
  EXPECT_EQ(order, (std::vector<std::string>{"TObject", "TPersistent", "TList", "TComponent",
                                             "TControl", "TTimer"}));
  // The TObject node carries address 0, not tobject.ref, while every class under it carries its
  // own class reference.
  EXPECT_EQ(tree.classNodeList.front()->address, 0u);
  EXPECT_EQ(tree.classNodeList[1]->address, persistent.ref);
  // The hint gives the node count in hex with a 0x prefix. Here 6 nodes, TObject included, give
  // "0x6 objects".
  EXPECT_EQ(tree.hint, "0x6 objects");
  EXPECT_FALSE(tree.truncated);
}

// The -1 case adds no class at all, yet the hint still counts one node. 26 classes plus the root
// node make 27, shown as 0x1B; a count of one takes the singular "object".
TEST(BuildClassTree, HintCountsTheRoot) {
  struct Case {
    int classesUnderTObject;
    const char* hint;
  };
  for (const Case c : {Case{-1, "0x1 object"}, Case{0, "0x1 object"}, Case{1, "0x2 objects"},
                       Case{26, "0x1B objects"}}) {
    ImageBuilder b;
    // Filler bytes give the image some content in the -1 case, where nothing else is added.
    b.AddBytes({0x90, 0x90, 0x90, 0x90});
    if (c.classesUnderTObject >= 0) {
      const auto tobject = b.AddClass({.name = "TObject"});
      for (int i = 0; i < c.classesUnderTObject; ++i) {
        b.AddClass({.name = fmt::format("TClass{}", i), .parent = tobject.ref});
      }
    }
    Scanned img(b);
    const ClassTree tree = BuildClassTree(img.core());
    EXPECT_EQ(tree.hint, c.hint) << c.classesUnderTObject;
    // The root always has exactly one child, the TObject node, even when the image holds no class.
    EXPECT_EQ(tree.tree.Root().children.size(), 1u);
  }
}

// Children are attached by their parent's name, so both TDialog nodes receive TChild1 and TChild2,
// even though each child derives from only one of them.
TEST(BuildClassTree, NamesakesEachReceiveTheChildrenOfBoth) {
  ImageBuilder b;
  const auto tobject = b.AddClass({.name = "TObject"});
  const auto base = b.AddClass({.name = "TBase", .parent = tobject.ref});
  const auto dialog1 = b.AddClass({.name = "TDialog", .parent = tobject.ref});
  const auto dialog2 = b.AddClass({.name = "TDialog", .parent = base.ref});
  const auto child1 = b.AddClass({.name = "TChild1", .parent = dialog1.ref});
  const auto child2 = b.AddClass({.name = "TChild2", .parent = dialog2.ref});
  Scanned img(b);

  const ClassTree tree = BuildClassTree(img.core());
  // Format arguments 0 to 4 are base, dialog1, dialog2, child1 and child2. Only the addresses tell
  // the two TDialog nodes and their copied children apart.
  EXPECT_EQ(Render(tree.tree, true),
            fmt::format("TObject@0\n"
                        "  TBase@{0:X}\n"
                        "    TDialog@{2:X}\n"
                        "      TChild1@{3:X}\n"
                        "      TChild2@{4:X}\n"
                        "  TDialog@{1:X}\n"
                        "    TChild1@{3:X}\n"
                        "    TChild2@{4:X}\n",
                        base.ref, dialog1.ref, dialog2.ref, child1.ref, child2.ref));
}

// A class derived from a namesake in another unit: left alone, every new node
// of that name would receive the class again.
TEST(BuildClassTree, ClassDerivedFromANamesakeEndsItsBranch) {
  // The second TFoo appears once, under the first, and is not placed again under itself. TLeaf
  // still appears under both TFoo nodes.
  ImageBuilder b;
  const auto tobject = b.AddClass({.name = "TObject"});
  const auto first = b.AddClass({.name = "TFoo", .parent = tobject.ref});
  const auto second = b.AddClass({.name = "TFoo", .parent = first.ref});
  const auto leaf = b.AddClass({.name = "TLeaf", .parent = second.ref});
  Scanned img(b);

  const ClassTree tree = BuildClassTree(img.core());
  // TLeaf's parent name is TFoo, so it sits under both TFoo nodes.
  EXPECT_EQ(Render(tree.tree, true), fmt::format("TObject@0\n"
                                                 "  TFoo@{0:X}\n"
                                                 "    TFoo@{1:X}\n"
                                                 "      TLeaf@{2:X}\n"
                                                 "    TLeaf@{2:X}\n",
                                                 first.ref, second.ref, leaf.ref));
  // Ending the branch is not truncation: the flag stays false.
  EXPECT_FALSE(tree.truncated);
}

TEST(BuildClassTree, ChainOfNamesakesStopsAtTheNodeBound) {
  // Every TFoo but the first derives from a TFoo, so each TFoo node receives
  // every TFoo not yet on its path: the paths number in the millions.
  ImageBuilder b;
  auto parent = b.AddClass({.name = "TObject"});
  // Reassigning parent makes each TFoo derive from the TFoo added just before it, which gives a
  // chain of ten namesakes.
  for (int i = 0; i < 10; ++i) parent = b.AddClass({.name = "TFoo", .parent = parent.ref});
  Scanned img(b);

  const ClassTree tree = BuildClassTree(img.core());
  // The build stops at kMaxClassTreeNodes. The flat list, the tree and the hint all report that
  // bound, so the caller can tell the tree is incomplete.
  EXPECT_TRUE(tree.truncated);
  EXPECT_EQ(tree.classNodeList.size(), kMaxClassTreeNodes);
  EXPECT_EQ(tree.tree.NodeCount(), kMaxClassTreeNodes);
  EXPECT_EQ(tree.hint, fmt::format("0x{:X} objects", kMaxClassTreeNodes));
}

// Under the default version there are 18 kind groups. Group k is named TypeKindNames[k + 1], so
// entry 0 of that table has no group, and every group node carries address 0.
TEST(BuildTypeTree, FilesEveryTypeUnderItsKind) {
  ImageBuilder b;
  const Va wchar = b.AddOrdinal(TypeKind::WChar, "WideChar", 0, 65535, 3);
  const Va ustring = b.AddPlainType(TypeKind::UString, "UnicodeString");
  const Va integer = b.AddOrdinal(TypeKind::Integer, "Integer", -2147483647 - 1, 2147483647);
  const Va smallint = b.AddOrdinal(TypeKind::Integer, "SmallInt", -32768, 32767);
  Scanned img(b);

  const NodeTree tree = BuildTypeTree(img.core());
  ASSERT_EQ(tree.Root().children.size(), 18u);
  // Entries are added only for groups that have children. Each lookup below finds a name that
  // already exists, so the final size of 3 shows that no other group received a type.
  std::map<std::string, std::vector<std::pair<std::string, Va>>> filed;
  for (std::size_t k = 0; k < 18; ++k) {
    const TreeNode& group = *tree.Root().children[k];
    EXPECT_EQ(group.text, TypeKindNames[k + 1]);
    EXPECT_EQ(group.address, 0u);
    for (const auto& child : group.children)
      filed[group.text].emplace_back(child->text, child->address);
  }
  using Entries = std::vector<std::pair<std::string, Va>>;
  EXPECT_EQ(filed["WChar"], (Entries{{"WideChar", wchar}}));
  EXPECT_EQ(filed["UString"], (Entries{{"UnicodeString", ustring}}));
  // Within a group, types keep the order in which they were added: Integer before SmallInt.
  EXPECT_EQ(filed["Integer"], (Entries{{"Integer", integer}, {"SmallInt", smallint}}));
  EXPECT_EQ(filed.size(), 3u);
}

TEST(BuildTypeTree, LaterKindsHaveGroupsWhereTheFileHasThem) {
  ImageBuilder b;
  const Va integer = b.AddOrdinal(TypeKind::Integer, "Integer", 0, 9);
  const Va pointer = b.AddTypeInfo(20, "PInteger", {0, 0, 0, 0});
  const Va proc = b.AddTypeInfo(21, "TProc", {0, 0, 0, 0});
  const TempFile file = b.WriteTemp();
  // A core is built by hand here: it opens the file, sets the version and scans only type
  // information, with no class scan. The version is set first, and under it the tree gains two
  // more groups.
  TQUIVACORE core;
  core.OpenFile(file.Path());
  core.SetCompilerVersion("Delphi XE2 or later");
  core.ScanTypeInfos();
  const NodeTree tree = BuildTypeTree(core);
  ASSERT_EQ(tree.Root().children.size(), 20u);
  EXPECT_EQ(tree.Root().children[0]->children.at(0)->address, integer);
  // Kinds 20 and 21 take group indexes 18 and 19, again one below their kind number.
  const TreeNode& pointers = *tree.Root().children[18];
  const TreeNode& procedures = *tree.Root().children[19];
  EXPECT_EQ(pointers.text, "Pointer");
  EXPECT_EQ(procedures.text, "Procedure");
  ASSERT_EQ(pointers.children.size(), 1u);
  EXPECT_EQ(pointers.children[0]->address, pointer);
  EXPECT_EQ(procedures.children.at(0)->address, proc);
}

// The builder's default layout gives the 18 classic groups with no children. NodeCount does not
// count the invisible root, so the total is 18.
TEST(BuildTypeTree, WithoutTypeInformationHoldsTheKindsAlone) {
  ImageBuilder b;
  b.AddBytes({0x90, 0x90, 0x90, 0x90});
  Scanned img(b);
  const NodeTree tree = BuildTypeTree(img.core());
  EXPECT_EQ(tree.NodeCount(), 18u);
  EXPECT_EQ(tree.Root().children.front()->text, "Integer");
  EXPECT_EQ(tree.Root().children.back()->text, "UString");
}

// The tree gives the lookups ties to resolve. Display order is TObject, TForm, TForm1 at 0x20,
// TFORM1 at 0x30, TForm1 at 0x40, then Other, which also sits at 0x20.
NodeTree SmallTree() {
  NodeTree tree;
  TreeNode& root = tree.AddTopLevel("TObject", 0);
  TreeNode& a = root.AddChild("TForm", 0x10);
  a.AddChild("TForm1", 0x20);
  a.AddChild("TFORM1", 0x30);
  root.AddChild("TForm1", 0x40);
  tree.AddTopLevel("Other", 0x20);
  return tree;
}

// Text lookup is case sensitive: "tform1" finds nothing. It takes the first match in display
// order, so "TForm1" finds the nested one at 0x20, not the one at 0x40.
TEST(FindNode, TakesTheFirstInDisplayOrder) {
  const NodeTree tree = SmallTree();
  struct TextCase {
    const char* text;
    std::uint32_t address;  // of the node found; 1 for none
  };
  for (const TextCase c : {TextCase{"TForm1", 0x20}, TextCase{"TFORM1", 0x30},
                           TextCase{"tform1", 1}, TextCase{"TObject", 0}}) {
    const TreeNode* node = FindNodeByText(tree, c.text);
    // 1 marks "not found" because 0 is a real address here: TObject's.
    EXPECT_EQ(node != nullptr ? node->address : 1u, c.address) << c.text;
  }
  EXPECT_EQ(FindNodeByData(tree, 0)->text, "TObject");
  // Address 0x20 is held by both the nested TForm1 and the top-level Other. The nested node comes
  // first, so its parent is TForm.
  EXPECT_EQ(FindNodeByData(tree, 0x20)->parent->text, "TForm");
  // row is the node's index among its siblings: TForm1 at 0x40 is TObject's second child.
  EXPECT_EQ(FindNodeByData(tree, 0x40)->row, 1u);
  EXPECT_EQ(FindNodeByData(tree, 0x99), nullptr);
  // An empty tree yields null and is not an error.
  EXPECT_EQ(FindNodeByText(NodeTree(), "TObject"), nullptr);
}

// Without exact, the search matches part of a name, ignoring case; with exact, it matches the
// whole name, ignoring case. Results come in display order and report each node's address.
TEST(SearchObjects, FindsPartsOrWholeNamesInAnyCaseInDisplayOrder) {
  NodeTree tree = SmallTree();
  tree.AddTopLevel("T\xC4rger\xDF", 0x50);  // "TÄrgerß" in the image's code page
  struct Case {
    const char* wanted;
    bool exact;
    std::vector<std::uint32_t> found;
  };
  // "e" finds TObject, Other (the 0x20 entry; the TForm1 at 0x20 holds no e) and the 0x50 name. An
  // empty search text finds nothing rather than everything.
  const Case cases[] = {
      {"form", false, {0x10, 0x20, 0x30, 0x40}},
      {"tform1", true, {0x20, 0x30, 0x40}},
      {"tobject", true, {0}},
      {"tform", true, {0x10}},
      {"e", false, {0, 0x20, 0x50}},
      {"t\xE4rgerss", true, {0x50}},  // "tärgerss": the sharp s reads as SS
      {"nothing", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> found;
    for (const TextListEntry& e : SearchObjects(tree, c.wanted, c.exact)) found.push_back(e.value);
    EXPECT_EQ(found, c.found) << c.wanted;
  }
  // Each result in its own case.
  EXPECT_EQ(SearchObjects(tree, "TFORM1", true)[0].text, "TForm1");
}

TEST(NodeTree, CloneKeepsTextsAddressesAndNesting) {
  const NodeTree tree = SmallTree();
  // Clone is a deep copy: the check below shows the copy's parent links point into the copy, not
  // into the source tree.
  NodeTree copy = tree.Clone();
  EXPECT_EQ(Render(copy, true), Render(tree, true));
  EXPECT_EQ(copy.Root().children[0]->children[0]->parent, copy.Root().children[0].get());

  // Moving hands the nodes over and leaves the source empty but still usable.
  NodeTree moved = std::move(copy);
  EXPECT_EQ(Render(moved, true), Render(tree, true));
  EXPECT_TRUE(copy.Empty());  // NOLINT(bugprone-use-after-move): moved-from trees stay usable
  moved.Clear();
  EXPECT_EQ(moved.NodeCount(), 0u);
}

// The chain is 300,000 levels deep. A walk, clone or destructor that recursed once per level could
// run out of stack; here the lookup, the clone and the destruction of both trees at the end of the
// test all have to finish.
TEST(NodeTree, DeepChainIsWalkedClonedAndFreedWithoutRecursion) {
  NodeTree tree;
  TreeNode* node = &tree.AddTopLevel("0", 0);
  for (std::uint32_t i = 1; i < 300000; ++i) node = &node->AddChild("n", i);
  // The deepest node is found by its address, so the walk reaches the bottom of the chain.
  EXPECT_EQ(FindNodeByData(tree, 299999), node);
  const NodeTree copy = tree.Clone();
  EXPECT_EQ(copy.NodeCount(), 300000u);
}

}  // namespace
}  // namespace quiva::testing
