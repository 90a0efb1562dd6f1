#include "units/absolute_angle_scope.h"

#include <host/mvhost.h>

AbsoluteAngleScope::AbsoluteAngleScope() : AbsoluteAngleScope(nullptr) {}

AbsoluteAngleScope::AbsoluteAngleScope(MvDbDatabase& database) : AbsoluteAngleScope(&database) {}

AbsoluteAngleScope::AbsoluteAngleScope(MvDbDatabase* database)
    : m_database(database), m_saved(ShareMVSysVar::getANGBASE()), m_restore(m_saved) {
    try {
        m_inForce = write(0.0);
    } catch (...) {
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
    m_restore = m_saved;
    // A write that fails leaves the way out armed: ANGBASE must not stay at 0.
    m_restored = write(angle);
}

bool AbsoluteAngleScope::write(double angle) {
    const auto status =
        m_database != nullptr ? m_database->setAngbase(angle) : ShareMVSysVar::setANGBASE(angle);
    return status == Morv::eOk;
}

void AbsoluteAngleScope::writeOnWayOut() noexcept {
    if (m_restored) {
        return;
    }
    m_restored = true;
    // A write that fails is tried once more: ANGBASE must not stay at 0.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (write(m_restore)) {
                return;
            }
        } catch (...) {  // NOLINT(bugprone-empty-catch) nothing better to do on the way out
        }
    }
}
