#pragma once
// A form of the control model as Qt widgets, built from its controls the way QUiLoader
// builds a .ui file: one widget per control, signals mapped onto the form's input
// functions, the widgets brought up to date from the controls after every event.

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <map>
#include <vector>

#include "platform/bitmap.h"
#include "platform/ui/form.h"

namespace quendra::platform::qt {

QImage toQImage(const Bitmap& bitmap);

// Shows a control's Bitmap (paint boxes, images) and reports the mouse over it.
class PictureWidget : public QWidget {
public:
    PictureWidget(ui::Form& form, ui::Control& control, QWidget* parent);
    void refresh();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    ui::Form& form_;
    ui::Control& control_;
    QImage image_;
    std::uint32_t version_ = ~0u;
};

class FormWindow : public QDialog, public ui::FormView {
public:
    FormWindow(ui::Form& form, QWidget* parent);
    ~FormWindow() override;

    // ShowModal: runs until the form has a modal result.
    static ModalResult runModal(ui::Form& form);
    static void showModeless(ui::Form& form);
    static void hideModeless(ui::Form& form);

    // The window as it looks now.
    QImage render();

    void formChanged() override;
    void closeView() override;
    QWidget* widgetOf(std::string_view controlName);

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void reject() override;

private:
    void build();
    void sync();
    template <typename F>
    void guarded(F&& f);
    ui::Form& form_;
    std::vector<std::pair<ui::Control*, QWidget*>> widgets_;
    std::vector<QTimer*> timers_;
    std::vector<std::pair<ui::Control*, QAction*>> actions_;
    QWidget* menuBar_ = nullptr;
    bool syncing_ = false, closing_ = false;
};

}  // namespace quendra::platform::qt
