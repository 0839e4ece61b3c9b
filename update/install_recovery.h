#pragma once

#include <QString>

#include <functional>

class QDir;

namespace kelvarin::update {

struct RecoveryResult {
    enum class Outcome {
        NothingToRepair, // no interrupted install (left-over staging is removed all the same)
        Completed,       // the interrupted install was finished
        RolledBack,      // the interrupted install was undone
        Busy,            // an install is running right now; nothing was touched
        Failed,          // could not repair; everything is kept for the next attempt
    };
    Outcome outcome = Outcome::NothingToRepair;
    QString problem; // for Failed: the path or journal that stood in the way
};

// Repairs an install of an update package into installDir that was interrupted (the
// program killed, the power lost): the install is completed when every new file is
// still staged or in place, and undone otherwise, so that the installation is wholly
// the new release or wholly the old one; then the staging and backup folders and the
// journal are removed. Cheap when there is nothing to do. Call it at start-up, before
// anything reads the installation.
RecoveryResult recoverInterruptedInstall(const QString& installDir);

// The same, for a caller that already holds the installation's install lock.
RecoveryResult recoverWhileLocked(const QDir& root, const std::function<void()>& checkpoint);

} // namespace kelvarin::update
