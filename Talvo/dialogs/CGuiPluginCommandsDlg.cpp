#include "CGuiPluginCommandsDlg.h"

#include "DataTypes/CConfigTree.h"

#include <QPushButton>
#include <QResizeEvent>
#include <QSizeGrip>

#include <utility>

namespace {

constexpr uint32_t kResizableFlag = 1;
constexpr uint32_t kNoScheduleFlag = 4;

void SetAnchors(QWidget* widget, int anchors) { widget->setProperty(CGuiPluginCommandsDlg::kAnchorProperty, anchors); }

}  // namespace

CGuiPluginCommandsDlg::CGuiPluginCommandsDlg(CServerConnection* connection, std::vector<uint32_t> nodes,
                                             QWidget* dialog, CGuiPluginCommandCallbacks* callbacks,
                                             CConfigTree* parameters, std::wstring commandName, bool taskMode,
                                             int32_t width, int32_t height, uint32_t flags, QWidget* parent)
    : CCommandsDlgBase(connection, std::move(nodes), parameters, taskMode || (flags & kNoScheduleFlag) != 0, parent),
      m_pluginWindow(dialog),
      m_callbacks(callbacks),
      m_commandName(std::move(commandName)) {
    const int buttonsFollow = kAnchorLeft | kAnchorRight | kAnchorTop | kAnchorBottom;
    SetAnchors(OkButton(), buttonsFollow);
    SetAnchors(CancelButton(), buttonsFollow);
    SetAnchors(ScheduleButton(), kAnchorTop | kAnchorBottom);
    if ((flags & kResizableFlag) != 0) {
        setWindowFlag(Qt::WindowMaximizeButtonHint, true);
        auto* grip = new QSizeGrip(this);
        grip->setObjectName(QStringLiteral("32767"));
        const QSize hint = grip->sizeHint();
        grip->setGeometry(kClientWidth - hint.width(), kClientHeight - hint.height(), hint.width(), hint.height());
        SetAnchors(grip, buttonsFollow);
        setMinimumSize(MinimumTrackingSize(width, height));
    } else {
        setFixedSize(kClientWidth, kClientHeight);
    }
    Placeholder()->hide();
    if (m_pluginWindow) {
        m_pluginWindow->setParent(this);
        m_pluginWindow->setGeometry(PlaceholderRect());
        SetAnchors(m_pluginWindow, kAnchorRight | kAnchorBottom);
        m_pluginWindow->show();
    }
    m_lastSize = size();
}

CGuiPluginCommandsDlg::~CGuiPluginCommandsDlg() {
    // Handed back to the plug-in, which deletes it.
    if (m_pluginWindow) {
        m_pluginWindow->hide();
        m_pluginWindow->setParent(nullptr);
    }
}

QRect CGuiPluginCommandsDlg::AnchoredRect(const QRect& rect, int anchors, int dx, int dy) {
    int left = rect.left();
    int top = rect.top();
    int right = rect.left() + rect.width();
    int bottom = rect.top() + rect.height();
    if ((anchors & kAnchorLeft) != 0) left += dx;
    if ((anchors & kAnchorRight) != 0) right += dx;
    if ((anchors & kAnchorTop) != 0) top += dy;
    if ((anchors & kAnchorBottom) != 0) bottom += dy;
    return {left, top, right - left, bottom - top};
}

QSize CGuiPluginCommandsDlg::MinimumTrackingSize(int32_t width, int32_t height) {
    if (width == 0) return {350, 100};
    return {width, height};
}

void CGuiPluginCommandsDlg::resizeEvent(QResizeEvent* event) {
    CCommandsDlgBase::resizeEvent(event);
    const int dx = event->size().width() - m_lastSize.width();
    const int dy = event->size().height() - m_lastSize.height();
    m_lastSize = event->size();
    if (dx == 0 && dy == 0) return;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QVariant anchors = child->property(kAnchorProperty);
        if (!anchors.isValid() || child->isHidden()) continue;
        child->setGeometry(AnchoredRect(child->geometry(), anchors.toInt(), dx, dy));
    }
}

bool CGuiPluginCommandsDlg::StoreParameters() {
    GuiPluginCommandParameters parameters;
    if (!m_callbacks || !m_callbacks->GetCommandParameters(parameters)) return false;
    CPluginConfigData data;
    data[m_commandName] = CPluginConfigSection(parameters.begin(), parameters.end());
    if (GetParameterTree()) GetParameterTree()->LoadFromSectionMap(data);
    return true;
}

void CGuiPluginCommandsDlg::OnOK() {
    if (StoreParameters()) done(1);
}

bool CGuiPluginCommandsDlg::PrepareSchedule() { return StoreParameters(); }
