#include "platform/screen_fit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QPoint>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVariant>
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

// The height a message box needs at `width` for its text.
int message_height_at(QLayout& layout, int width) {
  layout.activate();
  return layout.hasHeightForWidth() ? layout.totalHeightForWidth(width) : layout.totalMinimumSize().height();
}

constexpr const char* message_scroll_name = "message_text_scroll";

// The message's text alone goes into a scroll area in its place, so that
// the box fills the room with its buttons in sight.
void scroll_message_text(QGridLayout& grid, QLabel& text) {
  const int at = grid.indexOf(&text);
  if (at < 0) return;
  int row = 0, column = 0, rows = 1, columns = 1;
  grid.getItemPosition(at, &row, &column, &rows, &columns);
  delete grid.takeAt(at);
  text.setWordWrap(true);
  text.setAlignment((text.alignment() & ~Qt::AlignVertical_Mask) | Qt::AlignTop);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QString::fromLatin1(message_scroll_name));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(&text);
  grid.addWidget(scroll, row, column, rows, columns);
  text.show();
  scroll->show();
}

// A message box sizes itself to its text (a long text wraps at a width of
// its own choosing); a scroll area around all of it would leave a box too
// small to read. A long text gets a wider box rather than a tall narrow
// column: a box taller than a third of the room is made half the screen
// wide, and grows in width while it is taller than wide, up to the room. A
// text that does not fit even then scrolls inside the box.
void fit_message_box(QMessageBox& box, const QSize& room, int screen_width) {
  auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!text || !grid) {
    if (box.width() > room.width() || box.height() > room.height()) box.resize(box.size().boundedTo(room));
    return;
  }
  if (text->parentWidget() && text->parentWidget()->parentWidget() &&
      text->parentWidget()->parentWidget()->objectName() == QLatin1String(message_scroll_name)) {
    // The box measures its text again now and then, unwrapped first.
    text->setWordWrap(true);
    box.setFixedSize(room);
    return;
  }
  const QSize own = box.size();
  if (!text->wordWrap() && own.width() <= room.width() && own.height() <= room.height()) return;
  int width = std::min(own.width(), room.width());
  int height = message_height_at(*grid, width);
  if (height > room.height() / 3 && width < screen_width / 2) {
    width = std::min(room.width(), (screen_width + 1) / 2);
    height = message_height_at(*grid, width);
  }
  if (height <= width && width == own.width() && height <= room.height()) return;
  const int step = std::max(1, room.width() / 20);
  while (height > width && width < room.width()) {
    width = std::min(room.width(), width + step);
    height = message_height_at(*grid, width);
  }
  if (height > room.height()) {
    scroll_message_text(*grid, *text);
    box.setFixedSize(room);
    return;
  }
  box.setFixedSize(width, height);
}

// Makes the window no larger than the room, unless its layout needs more:
// then its contents go into a scroll area.
void fit_window_size(QWidget& window, const QSize& room) {
  const QSize wanted = window.size();
  QSize least = window.minimumSizeHint().expandedTo(window.minimumSize());
  if ((least.width() > room.width() || least.height() > room.height()) && wrap_in_scroll_area(window)) {
    window.setMinimumSize(0, 0);
    least = window.minimumSizeHint();
  }
  const QSize size = wanted.boundedTo(room).expandedTo(least.boundedTo(wanted));
  if (size != wanted) window.resize(size);
}

// A message box measures its text and fixes its size itself when it is
// shown and when its text changes, in the midst of those events: it is
// fitted once that is over, on the next turn of the event loop.
void fit_message_box_later(QMessageBox& box) {
  static const char* const pending = "gorvo_fit_pending";
  if (box.property(pending).toBool()) return;
  box.setProperty(pending, true);
  QTimer::singleShot(0, &box, [&box] {
    box.setProperty(pending, false);
    if (box.isVisible()) fit_into_screen(box);
  });
}

// The window manager puts a window where it wants once it is mapped, and
// only then is its frame known: a window placed below the fit, or shown
// again a title bar lower than it was, is fitted again with its real frame
// when it moves in this time after it was shown. A window the user drags
// later stays where the user puts it.
constexpr qint64 settle_msecs = 3000;
constexpr const char* shown_at = "gorvo_fit_shown_at";
// Where the frame was when the window was hidden, and where a window shown
// again, that nobody moved meanwhile, goes back to: the window manager puts
// a window shown again a frame's border lower and to the right each time,
// until it leaves the screen.
constexpr const char* hidden_at = "gorvo_fit_hidden_at";
constexpr const char* hidden_inside_at = "gorvo_fit_hidden_inside_at";
constexpr const char* return_to = "gorvo_fit_return_to";

bool frame_known(const QWidget& w) { return w.isVisible() && w.frameGeometry() != w.geometry(); }

bool settling(const QWidget& w) {
  const QVariant at = w.property(shown_at);
  return at.isValid() && QDateTime::currentMSecsSinceEpoch() - at.toLongLong() < settle_msecs;
}

class screen_fit_filter final : public QObject {
 public:
  using QObject::QObject;
  // On every show, and when a window grows after it was shown (a page with
  // a larger minimum comes up), the window is fitted again; and when the
  // window manager moves it just after it was shown.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type t = event->type();
    if ((t == QEvent::Show || t == QEvent::Resize || t == QEvent::Move) && watched->isWidgetType() && !fitting_) {
      auto* w = static_cast<QWidget*>(watched);
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        fit_message_box_later(*box);
      } else if (is_fitted_window(*w) && (t == QEvent::Show || w->isVisible())) {
        if (t == QEvent::Show) shown(*w);
        if (t != QEvent::Move || settling(*w)) {
          fitting_ = true;
          if (t == QEvent::Move) back_to_where_it_was(*w);
          fit_into_screen(*w);
          fitting_ = false;
        }
      }
    } else if (t == QEvent::Hide && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      if (w->isWindow() && w->frameGeometry() != w->geometry()) {
        w->setProperty(hidden_at, w->frameGeometry().topLeft());
        w->setProperty(hidden_inside_at, w->geometry().topLeft());
      }
    }
    return false;
  }

 private:
  static void shown(QWidget& w) {
    w.setProperty(shown_at, QDateTime::currentMSecsSinceEpoch());
    // Shown again where it was hidden (its frame's corner, or its inside's
    // once the frame is forgotten): nobody moved it meanwhile.
    const QVariant was = w.property(hidden_at);
    const bool unmoved = was.isValid() && (was.toPoint() == w.pos() || w.property(hidden_inside_at).toPoint() == w.pos());
    w.setProperty(return_to, unmoved ? was : QVariant());
  }

  static void back_to_where_it_was(QWidget& w) {
    const QVariant to = w.property(return_to);
    if (!to.isValid() || !frame_known(w)) return;
    w.setProperty(return_to, QVariant());
    if (w.pos() != to.toPoint()) w.move(to.toPoint());
  }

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

  if (auto* box = qobject_cast<QMessageBox*>(&window))
    fit_message_box(*box, room, avail.width());
  else
    fit_window_size(window, room);
  const QSize size = window.size();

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
