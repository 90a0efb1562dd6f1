/*
 * Holds ANGBASE at 0 while the object lives and writes the earlier value back on destruction, or
 * sooner through restoreNow; once m_restored is set, later exits write nothing.
 */
#include "units/absolute_angle_scope.h"

#include <host/mvhost.h>

AbsoluteAngleScope::AbsoluteAngleScope() : AbsoluteAngleScope(nullptr) {}

AbsoluteAngleScope::AbsoluteAngleScope(MvDbDatabase& database) : AbsoluteAngleScope(&database) {}

AbsoluteAngleScope::AbsoluteAngleScope(MvDbDatabase* database)
    : m_database(database), m_saved(ShareMVSysVar::getANGBASE()), m_restore(m_saved) {
    try {
        write(0.0);
    } catch (...) {
        // The destructor does not run when this constructor throws, so the value goes back here.
        writeOnWayOut();
        throw;
    }
}

AbsoluteAngleScope::~AbsoluteAngleScope() {
    writeOnWayOut();
}

void AbsoluteAngleScope::restoreNow() {
    if (m_restored) {
        return;
    }
    const double angle = m_restore;
    // If the write throws, m_restored stays false and the destructor tries m_saved.
    m_restore = m_saved;
    write(angle);
    m_restored = true;
}

void AbsoluteAngleScope::write(double angle) {
    if (m_database != nullptr) {
        m_database->setAngbase(angle);
    } else {
        ShareMVSysVar::setANGBASE(angle);
    }
}

void AbsoluteAngleScope::writeOnWayOut() noexcept {
    if (m_restored) {
        return;
    }
    m_restored = true;
    try {
        write(m_restore);
    } catch (...) {  // NOLINT(bugprone-empty-catch) nothing better to do on the way out
    }
}
