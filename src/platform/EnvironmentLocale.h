#pragma once

namespace cobblemere {

// True when the locale ICU takes by default from the environment is surely the POSIX locale,
// root, or English of no region or of the United States; false when it may be any other. ICU
// reads LC_ALL, else LC_MESSAGES, else LANG (none set: the POSIX locale). Only the environment is
// read, never ICU.
bool defaultLocaleIsPOSIXOrUSEnglish();

}  // namespace cobblemere
