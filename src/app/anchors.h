// Keeps child controls at their distance to the parent edges they are anchored
// to when the parent is resized. The parent's size at its first resize counts
// as its design size.
#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

namespace app {

enum Anchor { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };

class Anchors : public QObject {
 public:
  explicit Anchors(QObject* parent = nullptr) : QObject(parent) {}
  // Places w at its design geometry and keeps it anchored to the given edges.
  void place(QWidget* w, const QRect& design, int anchors = AnchorLeft | AnchorTop);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Item {
    QWidget* widget;
    QRect design;
    int anchors;
  };
  struct Parent {
    QWidget* widget;
    QSize designSize;  // invalid until the first resize
    std::vector<Item> items;
  };
  void apply(Parent& p);
  std::vector<Parent> parents_;
};

}  // namespace app
