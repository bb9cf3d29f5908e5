#pragma once

#include "drive_identity.h"

// Which drive the calling thread's exchanges are meant for. Inside the scope every register
// exchange this thread makes on a link goes only to that drive: the link reads who answers (device
// id and P0-00) again after any break (silence, a cut, damaged or foreign reply, a reopened port, a
// request sent again), at the first write of every hold of the port lock (a question box, a jog or
// a pause of the user's between two holds can hide a moved cable), and at the first exchange of a
// hold while another drive answered last; when another drive answers, the exchange fails with
// nothing sent (CTorvel_COMM::AnotherAnswered), so nothing is written to it and nothing read from
// it is taken for the drive meant. Scopes nest: the innermost one counts.
//
// A window that changes a drive for a while or shows its live state binds its exchanges to the
// drive of its first good activation; a list (the editor's, the wizard's) binds to the drive that
// answers at its first exchange, so that a break inside it stops it at the drive it began with.
//
// window: the objectName of the window whose exchanges these are, so that what they change in the
// drive for a while is told as that window's.
class ExchangesFor {
public:
    enum class Use {
        Reads,   // who answers is asked before a write unless asked in the same hold with no box since
        Writes,  // the scope writes back what it reads first: asked before its first exchange
        Polls,   // a poll's writes only choose what it reads next: asked after a break only
    };
    explicit ExchangesFor(const DriveIdentity& drive, const char* window = nullptr, Use use = Use::Reads);
    struct FirstToAnswerTag {};
    static constexpr FirstToAnswerTag kFirstToAnswer{};
    // Bound at the first exchange of the scope to the drive that answers it.
    explicit ExchangesFor(FirstToAnswerTag, const char* window = nullptr, Use use = Use::Reads);
    ~ExchangesFor();
    ExchangesFor(const ExchangesFor&) = delete;
    ExchangesFor& operator=(const ExchangesFor&) = delete;

    bool bound() const { return bound_; }
    Use use() const { return use_; }
    const DriveIdentity& drive() const { return drive_; }
    // The scope's own write moved its drive to another station (its link settings).
    void moveStation(int station) { drive_.station = station; }
    // The calling thread's innermost scope, null outside every one.
    static ExchangesFor* current();
    // The window of the calling thread's innermost scope that names one, null when none does.
    static const char* currentWindow();

private:
    friend class CTorvel_COMM;
    void bind(const DriveIdentity& drive)
    {
        drive_ = drive;
        bound_ = true;
    }

    DriveIdentity drive_;
    bool bound_;
    const char* window_;
    Use use_;
    ExchangesFor* outer_;
};
