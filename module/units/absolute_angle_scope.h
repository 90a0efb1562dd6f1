// ANGBASE 0 for a scope, so that the host's conversions take angles as absolute directions. On
// every way out the scope writes back the angle to keep: the one found on entry, unless keep()
// named an angle read meanwhile.
#pragma once

class MvDbDatabase;

class AbsoluteAngleScope {
  public:
    // Writes through the system variables.
    AbsoluteAngleScope();
    // Writes through `database`; the angle on entry is still the system variable's.
    explicit AbsoluteAngleScope(MvDbDatabase& database);
    ~AbsoluteAngleScope();
    AbsoluteAngleScope(const AbsoluteAngleScope&) = delete;
    AbsoluteAngleScope& operator=(const AbsoluteAngleScope&) = delete;

    // ANGBASE as it was on entry.
    double saved() const { return m_saved; }
    // Whether ANGBASE 0 took effect: a failed write leaves the angle on entry in force.
    bool inForce() const { return m_inForce; }
    void keep(double angle) { m_restore = angle; }
    // Writes the angle to keep now, for callers that go on with ANGBASE in force; the way out
    // writes nothing more. Should this write fail or throw, the way out writes the angle found on
    // entry.
    void restoreNow();

  private:
    explicit AbsoluteAngleScope(MvDbDatabase* database);
    bool write(double angle);
    void writeOnWayOut() noexcept;

    MvDbDatabase* m_database = nullptr;
    double m_saved = 0.0;
    double m_restore = 0.0;
    bool m_restored = false;
    bool m_inForce = false;
};
