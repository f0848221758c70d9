// The class hierarchy tree and the type tree, built from the core's lists as
// plain nodes so that they can be built, searched and tested without any
// window; the windows only display them.
//
// A node's text is the image's bytes as the core's lists hold them; windows
// convert it for display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/AnalyzerCore.h"

namespace quiva {

struct TreeNode {
  std::string text;
  std::uint32_t address = 0;  // 0 for none
  std::vector<std::unique_ptr<TreeNode>> children;
  TreeNode* parent = nullptr;  // the unseen root for a top-level node
  std::size_t row = 0;         // position among the parent's children

  TreeNode& AddChild(std::string childText, std::uint32_t childAddress);
};

// An ordered forest: the top-level nodes are the children of an unseen root,
// which keeps its place when the tree is moved, so node pointers stay valid.
class NodeTree {
 public:
  NodeTree();
  ~NodeTree();
  // The moved-from tree is left empty and usable.
  NodeTree(NodeTree&& other);
  NodeTree& operator=(NodeTree&& other);
  NodeTree(const NodeTree&) = delete;
  NodeTree& operator=(const NodeTree&) = delete;

  [[nodiscard]] TreeNode& Root() { return *root_; }
  [[nodiscard]] const TreeNode& Root() const { return *root_; }
  [[nodiscard]] bool Empty() const { return root_->children.empty(); }
  [[nodiscard]] std::size_t NodeCount() const;

  TreeNode& AddTopLevel(std::string text, std::uint32_t address) {
    return root_->AddChild(std::move(text), address);
  }
  void Clear();
  // Texts, addresses and nesting, node for node.
  [[nodiscard]] NodeTree Clone() const;

  // Calls visit(node) in display order: a node, its children, its next
  // sibling. Stops early when visit returns false. Iterative, since a
  // file can make the tree as deep as its class list is long.
  template <typename Visit>
  void ForEachDepthFirst(Visit visit) const {
    std::vector<const TreeNode*> pending;
    for (auto it = root_->children.rbegin(); it != root_->children.rend(); ++it) {
      pending.push_back(it->get());
    }
    while (!pending.empty()) {
      const TreeNode* node = pending.back();
      pending.pop_back();
      if (!visit(*node)) return;
      for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
        pending.push_back(it->get());
      }
    }
  }

 private:
  std::unique_ptr<TreeNode> root_;
};

// The first node in display order whose text equals text exactly (case
// counts), or nullptr.
[[nodiscard]] const TreeNode* FindNodeByText(const NodeTree& tree, std::string_view text);
// The first node in display order that carries address, or nullptr.
[[nodiscard]] const TreeNode* FindNodeByData(const NodeTree& tree, std::uint32_t address);

// "0x1 object" for 1, else "0x%x objects".
[[nodiscard]] std::string ObjectCountHint(std::size_t count);

// A class placed under each namesake of its parent can multiply without end
// when namesakes descend from namesakes; no real program comes near this.
inline constexpr std::size_t kMaxClassTreeNodes = 100000;

struct ClassTree {
  NodeTree tree;
  // The nodes in the order they were added, the root first.
  std::vector<TreeNode*> classNodeList;
  std::string hint;
  // The node bound stopped the walk.
  bool truncated = false;
};

// The class hierarchy under a root "TObject": every class of the class list
// under every node that bears its parent's name, breadth first, children in
// class-list order. A class is never placed under itself or under a node one
// of whose ancestors stands for it, so a class derived from a namesake ends
// its branch. Read errors of the core propagate.
// Classes imported from runtime packages that the list's classes name as
// parents come first under the root, each once, so that their descendants are
// placed under them.
[[nodiscard]] ClassTree BuildClassTree(const IAnalyzerCore& core);

// One top-level node per type kind 1 to 18, named by TypeKindNames, holding
// the type-info list's entries of that kind in list order, then one for each
// later kind (19 to 22) that some entry has; an entry whose kind byte is
// outside 1 to 22 is left out. Read errors propagate.
[[nodiscard]] NodeTree BuildTypeTree(const IAnalyzerCore& core);

}  // namespace quiva
