#include "platform/screen_fit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace gorvo::platform {

namespace {

// The frame a window manager adds is known only once the window is mapped;
// before that a title bar and thin borders are allowed for.
QMargins frame_margins(const QWidget& w) {
  const QRect frame = w.frameGeometry();
  const QRect inner = w.geometry();
  if (w.isVisible() && frame != inner)
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
  return {4, 32, 4, 4};
}

bool is_fitted_window(const QWidget& w) {
  if (!w.isWindow()) return false;
  switch (w.windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
      return false;
    default:
      return true;
  }
}

QScrollArea* scroll_area() {
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("screen_fit_scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  return scroll;
}

// A window whose layout needs more than the screen (a large scale factor, a
// small screen) gets its contents in a scroll area: every control stays
// reachable and the window's edges stay on the screen.
bool wrap_in_scroll_area(QWidget& w) {
  if (auto* main = qobject_cast<QMainWindow*>(&w)) {
    QWidget* central = main->centralWidget();
    if (!central || qobject_cast<QScrollArea*>(central)) return false;
    main->takeCentralWidget();
    QScrollArea* scroll = scroll_area();
    scroll->setWidget(central);
    main->setCentralWidget(scroll);
    central->show();
    return true;
  }
  QLayout* layout = w.layout();
  if (!layout) return false;
  if (layout->count() == 1 && qobject_cast<QScrollArea*>(layout->itemAt(0)->widget())) return false;
  // setLayout takes the layout, and the widgets it manages, from the window.
  auto* inner = new QWidget;
  inner->setLayout(layout);
  QScrollArea* scroll = scroll_area();
  scroll->setWidget(inner);
  auto* outer = new QVBoxLayout(&w);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
  // Moved widgets come back with their new parent at once, not on the next
  // turn of the event loop; those hidden on purpose stay hidden.
  inner->show();
  scroll->show();
  return true;
}

class screen_fit_filter final : public QObject {
 public:
  using QObject::QObject;
  // On every show, and when a window grows after it was shown (a page with
  // a larger minimum comes up), the window is fitted again.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type t = event->type();
    if ((t == QEvent::Show || t == QEvent::Resize) && watched->isWidgetType() && !fitting_) {
      auto* w = static_cast<QWidget*>(watched);
      if (is_fitted_window(*w) && (t == QEvent::Show || w->isVisible())) {
        fitting_ = true;
        fit_into_screen(*w);
        fitting_ = false;
      }
    }
    return false;
  }

 private:
  bool fitting_ = false;
};

}  // namespace

void fit_into_screen(QWidget& window) {
  QScreen* screen = window.screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect avail = screen->availableGeometry();
  const QMargins m = frame_margins(window);
  const QSize room(std::max(1, avail.width() - m.left() - m.right()),
                   std::max(1, avail.height() - m.top() - m.bottom()));

  const QSize wanted = window.size();
  QSize least = window.minimumSizeHint().expandedTo(window.minimumSize());
  if ((least.width() > room.width() || least.height() > room.height()) && wrap_in_scroll_area(window)) {
    window.setMinimumSize(0, 0);
    least = window.minimumSizeHint();
  }
  QSize size = wanted.boundedTo(room).expandedTo(least.boundedTo(wanted));
  if (size != wanted) window.resize(size);
  size = window.size();

  // The frame's top left corner, kept where the window was put unless an
  // edge would leave the screen.
  QPoint pos = window.pos();
  const int frame_w = size.width() + m.left() + m.right();
  const int frame_h = size.height() + m.top() + m.bottom();
  const int x = std::clamp(pos.x(), avail.left(), std::max(avail.left(), avail.right() + 1 - frame_w));
  const int y = std::clamp(pos.y(), avail.top(), std::max(avail.top(), avail.bottom() + 1 - frame_h));
  if (x != pos.x() || y != pos.y()) window.move(x, y);
}

void install_screen_fit(QCoreApplication& app) {
  static const char* const marker = "gorvo_screen_fit";
  if (app.property(marker).toBool()) return;
  app.setProperty(marker, true);
  app.installEventFilter(new screen_fit_filter(&app));
}

}  // namespace gorvo::platform
