#pragma once

#include "settings/ui/SettingPreferenceTableViewController.h"

namespace cobblemere {

// "General": the REGEXP operator, foreign-key enforcement and record counts in the sidebar.
class SettingGeneralTableViewController : public SettingPreferenceTableViewController {
    Q_OBJECT
public:
    explicit SettingGeneralTableViewController(QObject* parent = nullptr);
};

// "Data Editor": the row limit of the data screens.
class SettingDataEditorTableViewController : public SettingPreferenceTableViewController {
    Q_OBJECT
public:
    explicit SettingDataEditorTableViewController(QObject* parent = nullptr);
};

// "Text Editing": tab width, what the Tab key types and indentation on Return.
class SettingTextEditingTableViewController : public SettingPreferenceTableViewController {
    Q_OBJECT
public:
    explicit SettingTextEditingTableViewController(QObject* parent = nullptr);
};

}  // namespace cobblemere
