/*
 * Builds a Qt window from a form's control model and keeps the two in step, with the form holding
 * the truth. build() makes the widgets and menu actions once and connects their signals to lambdas
 * that hand input to the form through guarded(). After the handler, guarded() runs formChanged(),
 * which copies the model back into the widgets with sync() and ends the dialog once the form is
 * closed. syncing_ is set while the code itself changes widgets, so signals raised by that are not
 * taken for input. Windows keep pointers into the form, so the form must outlive them and its
 * controls and timers must stay in place.
 */
#include "platform/qt/qt_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QSignalBlocker>

#include <algorithm>
#include <map>

namespace quendra::platform::qt {

using ui::Control;
using ui::Kind;

namespace {

// Turns "\r\n" and a lone "\r" into one "\n" each and reads the result as UTF-8: "a\r\nb\rc"
// becomes three lines. A lone "\n" passes through unchanged.
QString qs(std::string_view s) {
    std::string t;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            t += '\n';
            // Skips the second half of a pair, which would otherwise give an extra empty line.
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            t += s[i];
        }
    }
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

QColor qc(const Rgb& c) { return QColor(c.r, c.g, c.b); }

// The open modeless windows by the address of their form, at most one for each form. The map holds
// plain pointers: showModeless() adds a window and hideModeless() deletes it.
std::map<ui::Form*, FormWindow*>& modeless() {
    static std::map<ui::Form*, FormWindow*> m;
    return m;
}

}  // namespace

// Copies row by row through scanLine() on both sides, so row padding may differ. A source pixel
// must begin with its blue, green and red bytes, in that order; with 3 bytes per pixel, x = 2
// reads bytes 6, 7 and 8. A fourth byte, if there is one, is skipped, and qRgb() makes the result
// opaque.
QImage toQImage(const Bitmap& bitmap) {
    QImage img(bitmap.width(), bitmap.height(), QImage::Format_RGB32);
    const int bpp = bitmap.bytesPerPixel();
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* src = bitmap.scanLine(y);
        auto* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < bitmap.width(); ++x) dst[x] = qRgb(src[bpp * x + 2], src[bpp * x + 1], src[bpp * x]);
    }
    return img;
}

// ---- PictureWidget ------------------------------------------------------------------

PictureWidget::PictureWidget(ui::Form& form, Control& control, QWidget* parent)
    : QWidget(parent), form_(form), control_(control) {
    // Without tracking, Qt reports moves only while a button is held, and the form would miss
    // plain hovering.
    setMouseTracking(true);
    refresh();
}

// Converts the picture only when pictureVersion differs from the one last shown, so sync() can
// call this after each event at little cost. Code that changes the picture must change the version
// too, or the old image stays. An empty picture gives a null image, which paintEvent() does not
// draw.
void PictureWidget::refresh() {
    if (version_ == control_.pictureVersion) return;
    version_ = control_.pictureVersion;
    image_ = control_.picture.empty() ? QImage() : toQImage(control_.picture);
    update();
}

// Draws at the top left corner without scaling; what exceeds the widget is cut off.
void PictureWidget::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter p(this);
    p.drawImage(0, 0, image_);
}

// The modifier keys are stored in the form before the call, so that its handlers can read them.
// Exceptions stop here because they must not pass through Qt's event loop. This route does not use
// guarded(), so a failure shows no message and no sync() is started from here.
void PictureWidget::mousePressEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    form_.ctrlHeld = e->modifiers().testFlag(Qt::ControlModifier);
    form_.shiftHeld = e->modifiers().testFlag(Qt::ShiftModifier);
    try {
        // With a handler for it, a right press becomes rightClick() in place of Down; the release
        // that follows is still reported as Up.
        if (e->button() == Qt::RightButton && control_.onRightClick) return form_.rightClick(control_);
        form_.mouse(control_, ui::Form::Mouse::Down, at.x(), at.y());
    } catch (const std::exception&) {
    }
}
// Because of the mouse tracking, moves arrive with no button pressed as well.
void PictureWidget::mouseMoveEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    form_.ctrlHeld = e->modifiers().testFlag(Qt::ControlModifier);
    form_.shiftHeld = e->modifiers().testFlag(Qt::ShiftModifier);
    try {
        form_.mouse(control_, ui::Form::Mouse::Move, at.x(), at.y());
    } catch (const std::exception&) {
    }
}
void PictureWidget::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    form_.ctrlHeld = e->modifiers().testFlag(Qt::ControlModifier);
    form_.shiftHeld = e->modifiers().testFlag(Qt::ShiftModifier);
    try {
        form_.mouse(control_, ui::Form::Mouse::Up, at.x(), at.y());
    } catch (const std::exception&) {
    }
}

// ---- FormWindow ---------------------------------------------------------------------

FormWindow::FormWindow(ui::Form& form, QWidget* parent) : QDialog(parent), form_(form) {
    // Signals the widgets send while they are made (a first tab becoming current) are not input.
    syncing_ = true;
    build();
    syncing_ = false;
    // The form learns of its view only when the widgets exist, so a change it reports cannot reach
    // a half-built window. The sync() that follows fills in the texts, states and timers that
    // build() leaves out.
    form_.setView(this);
    sync();
}

FormWindow::~FormWindow() {
    // A second window made for the same form takes over as its view; the older one must then leave
    // that pointer alone when it goes.
    if (form_.view() == this) form_.setView(nullptr);
}

// A handler's failure becomes a message, never an exception through the event loop.
template <typename F>
void FormWindow::guarded(F&& f) {
    // Drops signals caused by build() or sync() themselves. Without this, setting a widget from
    // the model would come back as user input.
    if (syncing_) return;
    try {
        f();
    } catch (const ui::FormError&) {
        // Input the form refuses (a value out of range): the widgets show the form's values again.
    } catch (const std::exception& e) {
        // The box runs its own event loop, so other events, timers included, can be handled before
        // this returns.
        QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
    }
    // Runs after success and failure alike. A refused entry is thereby replaced by the form's
    // value, and a handler that closed the form gets its window ended here.
    formChanged();
}

// Works in two passes: first the menu items, because buttons look up their drop-down menus by
// name, then the other controls. In both passes a parent has to come before its children in
// form_.controls().
void FormWindow::build() {
    Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (form_.toolWindow) flags = Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (form_.stayOnTop) flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    // The size is in pixels, as the controls' bounds are, so text keeps its proportion to them
    // whatever the screen's DPI.
    QFont font("Arial");
    font.setPixelSize(11);
    setFont(font);
    if (form_.colour) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, qc(*form_.colour));
        setPalette(pal);
        setAutoFillBackground(true);
    }

    int top = 0;
    QMenuBar* menuBar = nullptr;
    std::map<std::string, QMenu*> menus;
    std::map<std::string, QWidget*> byName;
    std::map<std::string, QTabWidget*> pageControls;
    for (Control& c : form_.controls()) {
        if (c.kind == Kind::MenuItem) {
            // The bar is made at the first menu item; a form without menu items has none, and top
            // stays 0.
            if (!menuBar) menuBar = new QMenuBar(this);
            // An item that another control names as its parent becomes a submenu; one without
            // children becomes a clickable action, which actions_ keeps for sync().
            const bool hasChildren = [&] {
                for (const Control& o : form_.controls())
                    if (o.parent == c.name) return true;
                return false;
            }();
            // The result is null for a top-level item and for a parent that has no menu yet; both
            // go into the menu bar.
            QMenu* parentMenu = c.parent.empty() ? nullptr : menus[c.parent];
            if (hasChildren) {
                QMenu* m = parentMenu ? parentMenu->addMenu(qs(c.caption)) : menuBar->addMenu(qs(c.caption));
                menus[c.name] = m;
            } else {
                QAction* act = parentMenu ? parentMenu->addAction(qs(c.caption)) : menuBar->addAction(qs(c.caption));
                Control* ctl = &c;
                connect(act, &QAction::triggered, this, [this, ctl] { guarded([&] { form_.click(*ctl); }); });
                actions_.emplace_back(ctl, act);
            }
        }
    }
    if (menuBar) {
        menuBar_ = menuBar;
        top = menuBar->sizeHint().height();
        menuBar->setGeometry(0, 0, form_.clientWidth, top);
    }
    // Controls without a parent are placed on this inner widget, so their bounds need no
    // correction for the menu bar. A client height of 300 under a bar of 22 gives a window 322
    // high. sync() and resizeEvent() find the widget again by the name "client".
    auto* client = new QWidget(this);
    client->setObjectName("client");
    client->setGeometry(0, top, form_.clientWidth, form_.clientHeight);
    setFixedSize(form_.clientWidth, form_.clientHeight + top);
    // setFixedSize() has just pinned the minimum and the maximum size; both must be lifted again,
    // or the user could not resize the window.
    if (form_.sizeable) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(form_.clientWidth, form_.clientHeight + top);
    }

    for (Control& c : form_.controls()) {
        if (c.kind == Kind::MenuItem) continue;
        // at() throws std::out_of_range when the parent is missing or comes later in the list.
        QWidget* parent = c.parent.empty() ? client : byName.at(c.parent);
        // The lambdas below capture this pointer by value. They must not capture c by reference,
        // as it ends with each turn of the loop.
        Control* ctl = &c;
        QWidget* w = nullptr;
        switch (c.kind) {
            case Kind::Label: {
                auto* l = new QLabel(parent);
                // A label 20 pixels high stays on one line, one of 21 wraps. sync() widens only
                // those that do not wrap.
                l->setWordWrap(c.bounds.height > 20);
                l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                w = l;
                break;
            }
            case Kind::Button: {
                auto* b = new QPushButton(parent);
                // In a dialog Qt makes push buttons auto-default, and Enter in an edit field would
                // then press one of them.
                b->setAutoDefault(false);
                // The name must be that of a submenu from the first pass; otherwise the button
                // stays an ordinary one.
                if (auto m = menus.find(c.dropDownMenu); !c.dropDownMenu.empty() && m != menus.end()) b->setMenu(m->second);
                connect(b, &QPushButton::clicked, this, [this, ctl] { guarded([&] { form_.click(*ctl); }); });
                w = b;
                break;
            }
            case Kind::SpeedButton: {
                auto* b = new QToolButton(parent);
                // Only a button in a group can stay pressed, so only there does setChecked() in
                // sync() have an effect.
                b->setCheckable(c.group != 0);
                b->setToolButtonStyle(Qt::ToolButtonTextOnly);
                connect(b, &QToolButton::clicked, this, [this, ctl] { guarded([&] { form_.click(*ctl); }); });
                if (c.onRightClick) {
                    b->setContextMenuPolicy(Qt::CustomContextMenu);
                    connect(b, &QWidget::customContextMenuRequested, this,
                            [this, ctl](const QPoint&) { guarded([&] { form_.rightClick(*ctl); }); });
                }
                w = b;
                break;
            }
            case Kind::CheckBox: {
                auto* b = new QCheckBox(parent);
                // clicked() comes from the user and not from setChecked(), so sync() does not
                // trigger it.
                connect(b, &QCheckBox::clicked, this, [this, ctl] { guarded([&] { form_.click(*ctl); }); });
                w = b;
                break;
            }
            case Kind::RadioButton: {
                auto* b = new QRadioButton(parent);
                // Left on, Qt would uncheck sibling buttons by itself and refuse to uncheck the
                // last one. The form decides which button is checked, and sync() sets each from
                // the model.
                b->setAutoExclusive(false);
                connect(b, &QRadioButton::clicked, this, [this, ctl] { guarded([&] { form_.click(*ctl); }); });
                w = b;
                break;
            }
            case Kind::Edit:
            case Kind::NumEdit:
            case Kind::SpinEdit: {
                auto* e = new QLineEdit(parent);
                // textEdited() reports typing only; setText() in sync() does not send it.
                connect(e, &QLineEdit::textEdited, this, [this, ctl](const QString& t) {
                    guarded([&] { form_.typeText(*ctl, t.toStdString()); });
                });
                w = e;
                break;
            }
            case Kind::Memo: {
                auto* m = new QPlainTextEdit(parent);
                m->setFrameShape(QFrame::NoFrame);
                // textChanged() is also sent for setPlainText(), hence the test of syncing_. The
                // text of a read-only memo is not passed on.
                connect(m, &QPlainTextEdit::textChanged, this, [this, ctl, m] {
                    if (!syncing_ && !ctl->readOnly) guarded([&] { form_.typeText(*ctl, m->toPlainText().toStdString()); });
                });
                w = m;
                break;
            }
            case Kind::ComboBox: {
                auto* cb = new QComboBox(parent);
                connect(cb, &QComboBox::activated, this, [this, ctl](int i) { guarded([&] { form_.select(*ctl, i); }); });
                w = cb;
                break;
            }
            case Kind::ListBox: {
                auto* lb = new QListWidget(parent);
                // This signal also comes when code changes the row, for instance during clear() in
                // sync(); guarded() drops those. An index of -1 means that no row is current.
                connect(lb, &QListWidget::currentRowChanged, this,
                        [this, ctl](int i) { guarded([&] { form_.select(*ctl, i); }); });
                w = lb;
                break;
            }
            case Kind::TreeView: {
                auto* tv = new QTreeWidget(parent);
                tv->setHeaderHidden(true);
                connect(tv, &QTreeWidget::currentItemChanged, this, [this, ctl](QTreeWidgetItem* item) {
                    // Tree items carry their place in the control's item list, since a row number
                    // in Qt counts only within one parent. No current item gives -1.
                    const int index = item ? item->data(0, Qt::UserRole).toInt() : -1;
                    if (index != ctl->itemIndex) guarded([&] { form_.select(*ctl, index); });
                });
                w = tv;
                break;
            }
            case Kind::ScrollBar: {
                // The longer side sets the direction: 200 by 17 is horizontal, 17 by 200 vertical,
                // and a square counts as horizontal.
                auto* sb = new QScrollBar(c.bounds.width >= c.bounds.height ? Qt::Horizontal : Qt::Vertical, parent);
                connect(sb, &QScrollBar::valueChanged, this,
                        [this, ctl](int v) { guarded([&] { form_.scroll(*ctl, v); }); });
                w = sb;
                break;
            }
            case Kind::PageControl: {
                auto* tw = new QTabWidget(parent);
                pageControls[c.name] = tw;
                connect(tw, &QTabWidget::currentChanged, this, [this, ctl](int i) {
                    // Leaves out -1, which Qt sends when no page is left, and the page the form
                    // already has as current.
                    if (i >= 0 && i != ctl->itemIndex) guarded([&] { form_.select(*ctl, i); });
                });
                w = tw;
                break;
            }
            case Kind::TabSheet: {
                // Made without a parent because addTab() takes the page over. Pages are numbered
                // in the order their controls come, and itemIndex refers to that number.
                auto* page = new QWidget();
                pageControls.at(c.parent)->addTab(page, qs(c.caption));
                w = page;
                break;
            }
            case Kind::PaintBox:
            case Kind::Image: w = new PictureWidget(form_, c, parent); break;
            case Kind::Shape:
            case Kind::Bevel:
            case Kind::Panel: {
                auto* f = new QFrame(parent);
                // Panels get the styled look unless their style is "frame"; such panels, shapes
                // and bevels get a plain box, sunken for a bevel.
                f->setFrameShape(c.kind == Kind::Panel && c.style != "frame" ? QFrame::StyledPanel : QFrame::Box);
                f->setFrameShadow(c.kind == Kind::Bevel ? QFrame::Sunken : QFrame::Plain);
                w = f;
                break;
            }
            case Kind::ProgressBar: {
                auto* p = new QProgressBar(parent);
                p->setTextVisible(false);
                w = p;
                break;
            }
            // A gauge is shown as a picture, like a paint box; sync() relies on that when it casts
            // the widget.
            case Kind::Gauge: w = new PictureWidget(form_, c, parent); break;
            case Kind::StatusBar: {
                auto* l = new QLabel(parent);
                l->setTextFormat(Qt::PlainText);   // a readout with '<' in it is no markup
                l->setFrameShape(QFrame::Panel);
                l->setFrameShadow(QFrame::Sunken);
                w = l;
                break;
            }
            case Kind::GroupBox: w = new QGroupBox(parent); break;
            case Kind::MenuItem: break;
        }
        if (!w) continue;
        // A page's place and size belong to its tab widget, so its bounds are not applied.
        if (c.kind != Kind::TabSheet) w->setGeometry(c.bounds.x, c.bounds.y, c.bounds.width, c.bounds.height);
        w->setObjectName(QString::fromStdString(c.name));
        // With duplicate names, the later control becomes the parent that children find here,
        // while widgetOf() returns the first.
        byName[c.name] = w;
        widgets_.emplace_back(ctl, w);
    }

    for (ui::Timer& t : form_.timers()) {
        // Not started here; sync() starts it when the form's timer is enabled. timers_[i] must
        // stay the partner of form_.timers()[i], as sync() pairs them by index.
        auto* qt = new QTimer(this);
        ui::Timer* timer = &t;
        connect(qt, &QTimer::timeout, this, [this, timer] {
            guarded([&] {
                // Checks the model again because it can be disabled before sync() has stopped the
                // Qt timer.
                if (timer->enabled && timer->onTimer) timer->onTimer();
            });
        });
        timers_.push_back(qt);
    }
}

void FormWindow::formChanged() {
    sync();
    // closing_ is set before done(), so the events that done() causes find the matter settled and
    // do not ask the form again. A window that is not yet shown has no loop to end; runModal()
    // checks for that case itself.
    if (form_.closed() && !closing_) {
        closing_ = true;
        if (isVisible()) done(0);
    }
}

// Closes the window only if the form already counts as closed; otherwise this is a plain update.
void FormWindow::closeView() { formChanged(); }

// Copies the whole model into the widgets, and runs after each guarded event. Steps that would
// disturb the user, such as replacing text or list items, are done only when the content differs.
// The last line must be reached: an early return would leave syncing_ set, and guarded() would
// drop all later input.
void FormWindow::sync() {
    syncing_ = true;
    setWindowTitle(qs(form_.caption));
    // A form that changes its size or place (the status window's "Details..") moves its window.
    const int top = menuBar_ ? menuBar_->height() : 0;
    // Compares with the client size plus the menu bar, so an unchanged form causes no resize. With
    // syncing_ set, resizeEvent() does not report the new size back to the form.
    if (width() != form_.clientWidth || height() != form_.clientHeight + top) {
        if (form_.sizeable) resize(form_.clientWidth, form_.clientHeight + top);
        else setFixedSize(form_.clientWidth, form_.clientHeight + top);
        if (QWidget* client = findChild<QWidget*>("client", Qt::FindDirectChildrenOnly))
            client->resize(form_.clientWidth, form_.clientHeight);
        if (!form_.centred && isVisible()) move(form_.left, form_.top);
    }
    for (auto& [c, w] : widgets_) {
        // The tab widget shows one page at a time and sizes it; doing it here would interfere with
        // that.
        if (c->kind != Kind::TabSheet) {
            w->setVisible(c->visible);
            w->setGeometry(c->bounds.x, c->bounds.y, c->bounds.width, c->bounds.height);
        }
        w->setEnabled(c->enabled);
        w->setToolTip(qs(c->hint));
        if (c->bold || c->fontColour) {
            QFont f = w->font();
            f.setBold(c->bold);
            w->setFont(f);
        }
        // Widgets differ in the palette roles they draw with: labels use WindowText and Window,
        // edit fields Text and Base. Setting both pairs serves either sort.
        if (c->fontColour || c->colour) {
            QPalette pal = w->palette();
            if (c->fontColour) {
                pal.setColor(QPalette::WindowText, qc(*c->fontColour));
                pal.setColor(QPalette::Text, qc(*c->fontColour));
            }
            if (c->colour) {
                pal.setColor(QPalette::Window, qc(*c->colour));
                pal.setColor(QPalette::Base, qc(*c->colour));
                w->setAutoFillBackground(true);
            }
            w->setPalette(pal);
        }
        switch (c->kind) {
            case Kind::Label: {
                auto* l = static_cast<QLabel*>(w);
                // setGeometry() above has put the label back to its bounds, so its width is worked
                // out anew and also shrinks again with a shorter text.
                l->setText(qs(c->caption));
                // A label grows to its text, as an auto-sized label does.
                if (!l->wordWrap() && l->sizeHint().width() > c->bounds.width)
                    l->resize(l->sizeHint().width(), c->bounds.height);
                break;
            }
            case Kind::Button: static_cast<QPushButton*>(w)->setText(qs(c->caption)); break;
            case Kind::SpeedButton: {
                auto* b = static_cast<QToolButton*>(w);
                b->setText(qs(c->caption));
                b->setChecked(c->down);
                break;
            }
            case Kind::CheckBox: {
                auto* b = static_cast<QCheckBox*>(w);
                b->setText(qs(c->caption));
                b->setChecked(c->checked);
                break;
            }
            case Kind::RadioButton: {
                auto* b = static_cast<QRadioButton*>(w);
                b->setText(qs(c->caption));
                b->setChecked(c->checked);
                break;
            }
            case Kind::Edit:
            case Kind::NumEdit:
            case Kind::SpinEdit: {
                auto* e = static_cast<QLineEdit*>(w);
                const QString t = qs(c->text);
                // setText() moves the cursor to the end. Without the comparison, typing in the
                // middle of a text would throw the cursor there after each key.
                if (e->text() != t) e->setText(t);
                e->setReadOnly(c->readOnly);
                break;
            }
            case Kind::Memo: {
                auto* m = static_cast<QPlainTextEdit*>(w);
                const QString t = qs(c->text);
                // Compares after qs() has unified the line breaks; a model text with "\r\n" would
                // otherwise differ each time, and the memo would lose its cursor and scroll
                // position.
                if (m->toPlainText() != t) {
                    m->setPlainText(t);
                    m->moveCursor(QTextCursor::Start);
                }
                m->setReadOnly(c->readOnly);
                break;
            }
            case Kind::ComboBox: {
                auto* cb = static_cast<QComboBox*>(w);
                QStringList items;
                for (const std::string& s : c->items) items << qs(s);
                QStringList now;
                for (int i = 0; i < cb->count(); ++i) now << cb->itemText(i);
                // Refills only when the list differs, and before the index is set, because clear()
                // drops the selection.
                if (now != items) {
                    cb->clear();
                    cb->addItems(items);
                }
                cb->setCurrentIndex(c->itemIndex);
                break;
            }
            case Kind::ListBox: {
                auto* lb = static_cast<QListWidget*>(w);
                QStringList items;
                for (const std::string& s : c->items) items << qs(s);
                QStringList now;
                for (int i = 0; i < lb->count(); ++i) now << lb->item(i)->text();
                if (now != items) {
                    lb->clear();
                    lb->addItems(items);
                }
                // Set on each sync(), so a selection the form refused goes back to the form's own;
                // -1 selects nothing.
                lb->setCurrentRow(c->itemIndex);
                break;
            }
            case Kind::TreeView: {
                auto* tv = static_cast<QTreeWidget*>(w);
                // The items in pre-order with their depths; each remembers its index.
                std::vector<QTreeWidgetItem*> flat;
                // The iterator visits a parent before its children, the order of c->items, so
                // flat[i] is the node of item i.
                QTreeWidgetItemIterator it(tv);
                for (; *it; ++it) flat.push_back(*it);
                bool same = flat.size() == c->items.size();
                for (std::size_t i = 0; same && i < flat.size(); ++i)
                    same = flat[i]->text(0) == qs(c->items[i]);
                if (!same) {
                    // Keeps the tree from reporting current-item changes while its nodes are being
                    // deleted and replaced.
                    const QSignalBlocker block(tv);
                    tv->clear();
                    flat.clear();
                    std::vector<QTreeWidgetItem*> parents;
                    for (std::size_t i = 0; i < c->items.size(); ++i) {
                        // A missing or negative level counts as 0. With levels 0, 1, 1, 0 the
                        // second and third items go under the first, since parents is cut back to
                        // one entry before the third; for the fourth it is emptied, which makes
                        // that item top-level. A level deeper than the stack puts the item under
                        // the one before it.
                        const std::size_t level =
                            i < c->itemLevels.size() ? static_cast<std::size_t>(std::max(0, c->itemLevels[i])) : 0;
                        // parents[d]: the last item at depth d.
                        if (parents.size() > level) parents.resize(level);
                        auto* item = new QTreeWidgetItem({qs(c->items[i])});
                        item->setData(0, Qt::UserRole, static_cast<int>(i));
                        if (parents.empty()) tv->addTopLevelItem(item);
                        else parents.back()->addChild(item);
                        parents.push_back(item);
                        flat.push_back(item);
                    }
                    // Forgets the expansion last applied, so the test below applies it to the new
                    // nodes.
                    tv->setProperty("quendraExpanded", QVariant());
                }
                // The property remembers what was last applied. Expanding or collapsing only on a
                // change leaves branches the user opened or closed by hand as they are.
                if (tv->property("quendraExpanded") != QVariant(c->expanded)) {
                    if (c->expanded) tv->expandAll();
                    else tv->collapseAll();
                    tv->setProperty("quendraExpanded", c->expanded);
                }
                const QSignalBlocker block(tv);
                // An index outside the list, -1 included, clears the current item.
                const bool inRange = c->itemIndex >= 0 && c->itemIndex < static_cast<int>(flat.size());
                tv->setCurrentItem(inRange ? flat[static_cast<std::size_t>(c->itemIndex)] : nullptr);
                break;
            }
            case Kind::ScrollBar: {
                auto* sb = static_cast<QScrollBar*>(w);
                // The range comes first because Qt clamps the value to it: going from 0..10 to
                // 0..100 with position 50, setting the value first would leave it at 10.
                sb->setRange(static_cast<int>(c->min), static_cast<int>(c->max));
                sb->setValue(static_cast<int>(c->position));
                break;
            }
            case Kind::PageControl: static_cast<QTabWidget*>(w)->setCurrentIndex(c->itemIndex); break;
            case Kind::PaintBox:
            case Kind::Image: static_cast<PictureWidget*>(w)->refresh(); break;
            case Kind::Gauge: static_cast<PictureWidget*>(w)->refresh(); break;
            case Kind::ProgressBar: {
                auto* p = static_cast<QProgressBar*>(w);
                p->setRange(static_cast<int>(c->min), static_cast<int>(c->max));
                p->setValue(static_cast<int>(c->position));
                break;
            }
            case Kind::StatusBar: {
                // Each line that is too long for the bar is shortened in its middle, so
                // that both ends stay readable; the whole text is then the bar's hint.
                auto* l = static_cast<QLabel*>(w);
                const QString whole = qs(c->text);
                const QFontMetrics metrics(l->font());
                // The width left for text after frame, margin and 6 spare pixels: a bar 200 wide
                // with a frame of 1 and no margin leaves 192. It does not go below 0.
                const int room = std::max(0, c->bounds.width - 2 * l->frameWidth() - 2 * l->margin() - 6);
                QStringList lines = whole.split('\n');
                bool shortened = false;
                // Lines are fitted one at a time, since elidedText() treats its input as a single
                // line.
                for (QString& line : lines) {
                    const QString fitted = metrics.elidedText(line, Qt::ElideMiddle, room);
                    shortened = shortened || fitted != line;
                    line = fitted;
                }
                l->setText(lines.join('\n'));
                // A hint of the control's own has precedence. When the text fits again, the
                // setToolTip() near the top of the loop has already removed this one.
                if (shortened && c->hint.empty()) l->setToolTip(whole);
                break;
            }
            case Kind::GroupBox: static_cast<QGroupBox*>(w)->setTitle(qs(c->caption)); break;
            default: break;
        }
    }
    for (auto& [c, act] : actions_) {
        act->setText(qs(c->caption));
        act->setEnabled(c->enabled);
        act->setVisible(c->visible);
        // An action is checkable only while it is checked, so an unchecked one shows no empty box
        // in the menu.
        act->setCheckable(c->checked);
        act->setChecked(c->checked);
    }
    auto& timers = form_.timers();
    // start() would begin the interval afresh on a running timer. As sync() follows each event, a
    // timer of 1000 ms could then be put off for as long as events came faster than that; hence
    // the tests for a real change.
    for (std::size_t i = 0; i < timers_.size() && i < timers.size(); ++i) {
        if (timers[i].enabled && !timers_[i]->isActive()) timers_[i]->start(timers[i].interval);
        else if (!timers[i].enabled && timers_[i]->isActive()) timers_[i]->stop();
        else if (timers_[i]->interval() != timers[i].interval) timers_[i]->setInterval(timers[i].interval);
    }
    syncing_ = false;
}

// Returns null for an unknown name, and for a menu item too, as those are actions and not widgets.
QWidget* FormWindow::widgetOf(std::string_view name) {
    for (auto& [c, w] : widgets_)
        if (c->name == name) return w;
    return nullptr;
}

void FormWindow::closeEvent(QCloseEvent* e) {
    // The form has already decided, so it is not asked a second time.
    if (closing_ || form_.closed()) {
        e->accept();
        return;
    }
    bool closed = false;
    // If the handler throws or the form refuses, closed stays false and the window remains open.
    guarded([&] { closed = form_.requestClose(); });
    if (closed) e->accept();
    else e->ignore();
}

void FormWindow::reject() {
    // Escape and the close button: the form decides.
    if (closing_ || form_.closed()) {
        QDialog::reject();
        return;
    }
    bool closed = false;
    // The form sees the key first and may close itself on it; closed() is tested before
    // requestClose() so that it is not asked again in that case.
    guarded([&] {
        if (form_.keyPreview && form_.onKey) form_.onKey("Escape");
        closed = form_.closed() || form_.requestClose();
    });
    // The formChanged() inside guarded() has usually ended the dialog already; closing_ then
    // prevents a second done(). The 0 carries no meaning, as runModal() reads the result from the
    // form.
    if (closed && isVisible() && !closing_) {
        closing_ = true;
        done(0);
    }
}

void FormWindow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    // Function keys reach a form that previews keys by their names ("F1" ... "F12").
    if (e->key() >= Qt::Key_F1 && e->key() <= Qt::Key_F12 && form_.keyPreview && form_.onKey) {
        // Qt numbers these keys in sequence: for F5 the difference to Key_F1 is 4, which gives
        // "F5".
        const std::string name = "F" + std::to_string(e->key() - Qt::Key_F1 + 1);
        guarded([&] { form_.onKey(name); });
        return;
    }
    // Other keys reach the form (and the control that has the focus) by their text.
    const QString text = e->text();
    // Only keys that the focused widget did not take arrive here. Those without printable text,
    // such as Enter, go on to QDialog.
    if (!text.isEmpty() && text.at(0).isPrint()) {
        for (auto& [c, w] : widgets_)
            if (w == focusWidget()) {
                guarded([&] { form_.key(*c, text.toStdString()); });
                return;
            }
    }
    QDialog::keyPressEvent(e);
}

void FormWindow::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    // The event comes on gaining and on losing activation; isActiveWindow() singles out the loss.
    // Changes while hidden or during sync() are not reported.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible() && form_.onDeactivate && !syncing_)
        guarded([&] { form_.onDeactivate(); });
}

// The user's resize of a sizeable window reaches its form; the form's own size comes from sync.
void FormWindow::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    if (syncing_ || !form_.sizeable) return;
    const int top = menuBar_ ? menuBar_->height() : 0;
    // The inner widget follows at once, and the form then gets the size without the menu bar: a
    // window of 500 by 422 with a bar of 22 is reported as 500 by 400.
    if (QWidget* client = findChild<QWidget*>("client", Qt::FindDirectChildrenOnly)) client->resize(width(), height() - top);
    guarded([&] { form_.resize(width(), height() - top); });
}

// Brings the widgets up to date and draws the window into an image. RGB32 is promised to callers:
// saveScreenshot() reads the rows as QRgb values.
QImage FormWindow::render() {
    sync();
    if (!isVisible()) {
        // Laid out as when shown (the pages of a page control among them), never on a screen.
        setAttribute(Qt::WA_DontShowOnScreen);
        show();
        // Lets Qt handle the layout requests that show() has queued, before the picture is taken.
        QCoreApplication::processEvents();
    }
    return grab().toImage().convertToFormat(QImage::Format_RGB32);
}

ModalResult FormWindow::runModal(ui::Form& form) {
    // Clears the result of an earlier run, so that it cannot be returned for this one.
    form.modalResult = ModalResult::None;
    FormWindow w(form, QApplication::activeWindow());
    if (form.centred) {
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            const QRect g = s->availableGeometry();
            // Uses the area without task bars: for 1920 by 1040 at the origin and a window of 400
            // by 300, the centre (959, 519) gives the position (759, 369).
            w.move(g.center() - QPoint(w.width() / 2, w.height() / 2));
        }
    } else {
        w.move(form.left, form.top);
    }
    if (form.onShow) w.guarded([&] { form.onShow(); });
    // onShow may have closed the form already. No loop was running then for formChanged() to end,
    // so exec() must not begin.
    if (!form.closed()) w.exec();
    // A dialog that ended without the form being closed counts as cancelled.
    if (!form.closed()) form.modalResult = ModalResult::Cancel;
    return form.modalResult;
}

void FormWindow::showModeless(ui::Form& form) {
    auto& m = modeless();
    // A form that already has a window keeps it, and onShow is not run again.
    if (m.count(&form)) return;
    auto* w = new FormWindow(form, nullptr);
    w->setModal(false);
    if (form.centred) {
        if (QScreen* s = QGuiApplication::primaryScreen())
            w->move(s->availableGeometry().center() - QPoint(w->width() / 2, w->height() / 2));
    } else {
        w->move(form.left, form.top);
    }
    // Entered before onShow runs, so a handler that shows the form again does not make a second
    // window.
    m[&form] = w;
    if (form.onShow) w->guarded([&] { form.onShow(); });
    w->show();
}

// Does nothing for a form without a modeless window. The delete is immediate, and closing_ is set
// first so that nothing during the teardown asks the form or calls done() again.
void FormWindow::hideModeless(ui::Form& form) {
    auto& m = modeless();
    auto it = m.find(&form);
    if (it == m.end()) return;
    it->second->closing_ = true;
    delete it->second;
    m.erase(it);
}

}  // namespace quendra::platform::qt
