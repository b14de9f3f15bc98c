/*
 * Extends the folder browser with a "more" button and makes this class the screen for folders
 * opened from it. Constructing a screen registers the factory under the identifier; viewDidLoad
 * then creates the button, and setEditingMode keeps it disabled during editing. Pressing it
 * presents a sheet whose "Connect" action gets its screen from the application's routes.
 */
#include "browser/ui/RootFileListTableViewController.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <mutex>

#include "foundation/CobblemereConstants.h"
#include "foundation/LocalizedTexts.h"
#include "platform/LocalizedString.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

#include "foundation/ui/AppRoutes.h"

namespace cobblemere {

namespace {

// Three dots in a ring, the usual "more" mark.
QIcon ellipsisCircleIcon() {
    QPixmap pixmap(44, 44);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The colour is read when the icon is drawn, so a later palette change does not recolour an
    // existing icon.
    const QColor ink = QGuiApplication::palette().color(QPalette::ButtonText);
    p.setPen(QPen(ink, 3));
    p.drawEllipse(QRectF(4, 4, 36, 36));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // The dots sit at x = 13, 22 and 31, centred on 22, the middle of the 44-pixel pixmap and of
    // the ring.
    for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(13 + i * 9, 22), 2.8, 2.8);
    return QIcon(pixmap);
}

}  // namespace

void registerRootFileListScreen() {
    // Each constructor calls this function, including for screens the factory makes, but only the
    // first call registers.
    static std::once_flag once;
    std::call_once(once, [] {
        CMFileListBrowserCommon::registerScreen(RootFileListTableViewController::identifier,
                                                [](const std::filesystem::path& folder) {
                                                    auto* screen = new RootFileListTableViewController();
                                                    screen->setDirectory(folder);
                                                    return static_cast<CMFileListBrowserCommon*>(screen);
                                                });
    });
}

RootFileListTableViewController::RootFileListTableViewController(QObject* parent) : CMFileListBrowser(parent) {
    registerRootFileListScreen();
}

const std::vector<std::string>& RootFileListTableViewController::defaultAllowedUTIs() {
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid. The order of the appended types is part of the result.
    static const std::vector<std::string> value = [] {
        std::vector<std::string> types = CobblemereConstants::databaseAndFolderTypeIdentifiers();
        types.push_back(CobblemereConstants::sqlScriptTypeIdentifier());
        types.push_back(CobblemereConstants::commaSeparatedTextTypeIdentifier());
        types.push_back(CobblemereConstants::filterTypeIdentifier());
        return types;
    }();
    return value;
}

void RootFileListTableViewController::viewDidLoad() {
    CMFileListBrowser::viewDidLoad();
    auto* more = new BarButtonItem(
        localizedString("More"), [this] { moreBarButtonPressed(); }, this);
    more->setIcon(ellipsisCircleIcon());
    more->setToolTip(QString::fromStdString(localizedString("Additional Tool")));
    // The button joins a right side that already has items, as the last one. When that side is
    // empty the bar is left alone, though moreBarButtonItem still refers to the button.
    QList<BarButtonItem*> right = navigationItem().rightBarButtonItems();
    if (!right.isEmpty()) {
        right.append(more);
        navigationItem().setRightBarButtonItems(right);
    }
    moreBarButtonItem = more;
    emptyFilePlaceholderDetail = localizedString(
        "To create a new database, create a new SQL file, create a new folder, etc, please click 'Add' at the top of "
        "the "
        "window.");
}

void RootFileListTableViewController::setEditingMode(bool editing) {
    // The base goes first because the buttons follow isEditing() and not the argument. Both
    // pointers are checked since the more button does not exist before viewDidLoad.
    CMFileListBrowser::setEditingMode(editing);
    if (addBarButtonItem) addBarButtonItem->setEnabled(!isEditing());
    if (moreBarButtonItem) moreBarButtonItem->setEnabled(!isEditing());
}

AlertController* RootFileListTableViewController::moreBarButtonPressed() {
    auto* sheet =
        new AlertController(localizedString("Additional Tool"), std::nullopt, AlertController::Style::actionSheet);
    // The sheet's action may run after the screen is gone, hence the guarded pointer.
    QPointer<RootFileListTableViewController> self(this);
    AlertAction connect{localizedString("Connect"), AlertAction::Style::defaultStyle, [self] {
                            // The route is checked again here because `enabled` below is set once,
                            // when the sheet is built. A route that returns null presents nothing.
                            if (!self || !appRoutes().connectScreen) return;
                            if (ViewController* screen = appRoutes().connectScreen()) self->present(screen, true);
                        }};
    connect.enabled = static_cast<bool>(appRoutes().connectScreen);
    sheet->addAction(std::move(connect));
    sheet->addAction(AlertAction{localizedCancel(), AlertAction::Style::cancel, {}});
    sheet->setModalPresentationStyle(ModalPresentationStyle::popover);
    sheet->popoverPresentation().barButtonItem = moreBarButtonItem;
    present(sheet, true);
    return sheet;
}

}  // namespace cobblemere
