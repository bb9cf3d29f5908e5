#include "drive_jobs.h"

#include <QPointer>
#include <QTimerEvent>
#include <atomic>
#include <map>
#include <mutex>

#include "drive_regs.h"
#include "drive_releases.h"
#include "link_globals.h"
#include "number_text.h"
#include "port_lock.h"
#include "worker_thread.h"

namespace {

// The answer of a reread's round, to the DriveReread itself.
constexpr int WM_DRIVE_REREAD = 0x81B0;

class JobWorker final : public torvel::WorkerThread {
public:
    ~JobWorker() override { shutdownForDestruction(); }

    quint32 begin(QObject* target, int message, int owner, int lockWaitMs, const WindowDrive& drive,
                  DriveJobs::Job job, std::shared_ptr<std::atomic<bool>> live)
    {
        if (isBusy())
            return 0;
        quint32 number = ++last_;
        if (number == 0)  // 0 stands for no job
            number = ++last_;
        {
            std::lock_guard lock(mutex_);
            next_ = {number, message, owner, lockWaitMs, drive, std::move(job), std::move(live)};
        }
        setTarget(target);
        setCommand(1);
        start();
        return number;
    }

    DriveJobs::Outcome take(quint32 number)
    {
        std::lock_guard lock(mutex_);
        auto it = outcomes_.find(number);
        if (it == outcomes_.end())
            return {number, DriveJobs::Status::Failed, {}, {}};
        DriveJobs::Outcome out = std::move(it->second);
        outcomes_.erase(it);
        return out;
    }

protected:
    void runCommand(int) override
    {
        Pending job;
        {
            std::lock_guard lock(mutex_);
            job = std::move(next_);
        }
        DriveJobs::Outcome out{job.number, DriveJobs::Status::Done, {}, {}};
        {
            PortLockHold hold(job.owner, job.lockWaitMs);
            if (!hold.held()) {
                out.status = DriveJobs::Status::LockRefused;
                out.text = sErrMsg.own();
            } else if (!*job.live) {
                // Its window closed while the job waited for the lock: the job is not done.
                out.status = DriveJobs::Status::Failed;
            } else {
                WindowExchanges exchanges(job.drive);
                try {
                    out.words = job.run();
                    out.drive = exchanges.drive();
                } catch (const DriveError& e) {
                    out.status = e.silent()    ? DriveJobs::Status::Silent
                                 : e.another() ? DriveJobs::Status::Another
                                               : DriveJobs::Status::Failed;
                    out.text = e.text();
                } catch (const TextError& e) {
                    out.status = DriveJobs::Status::Failed;
                    out.text = e.text();
                }
            }
        }
        {
            std::lock_guard lock(mutex_);
            // An outcome nobody took (its window closed) is not kept for ever.
            while (outcomes_.size() >= 16)
                outcomes_.erase(outcomes_.begin());
            outcomes_[job.number] = out;
        }
        post(job.message, qintptr(job.number), qintptr(out.status), out.text);
    }

private:
    struct Pending {
        quint32 number = 0;
        int message = 0;
        int owner = 0;
        int lockWaitMs = 0;
        WindowDrive drive;
        DriveJobs::Job run;
        std::shared_ptr<std::atomic<bool>> live;
    };
    std::atomic<quint32> last_{0};
    std::mutex mutex_;
    Pending next_;
    std::map<quint32, DriveJobs::Outcome> outcomes_;
};

// Made at the first job and joined by the main window at the program's end (GUI thread only).
std::unique_ptr<JobWorker> jobWorker;

JobWorker& worker()
{
    if (!jobWorker)
        jobWorker = std::make_unique<JobWorker>();
    return *jobWorker;
}

// Whether the window behind each target is still open (GUI thread only). A target's flag goes
// false when a window it belongs to closes, or when the target itself is destroyed.
struct Life {
    QPointer<QObject> target;
    std::shared_ptr<std::atomic<bool>> live;
};
std::map<QObject*, Life> lives;

std::shared_ptr<std::atomic<bool>> lifeOf(QObject* target)
{
    // A target once cancelled stays so: a window does not open again, a new one is a new target.
    if (auto it = lives.find(target); it != lives.end())
        return it->second.live;
    auto live = std::make_shared<std::atomic<bool>>(true);
    QObject::connect(target, &QObject::destroyed, [target] {
        if (auto gone = lives.find(target); gone != lives.end()) {
            *gone->second.live = false;
            lives.erase(gone);
        }
    });
    lives[target] = {target, live};
    return live;
}

} // namespace

namespace DriveJobs {

quint32 start(QObject* target, int message, int owner, int lockWaitMs, const WindowDrive& drive, Job job)
{
    return worker().begin(target, message, owner, lockWaitMs, drive, std::move(job), lifeOf(target));
}

Outcome outcomeOf(const torvel::WorkerEvent& e) { return worker().take(quint32(e.wParam)); }

bool busy() { return jobWorker && jobWorker->isBusy(); }

void cancelFor(QObject* window)
{
    for (auto& [target, life] : lives) {
        for (QObject* o = life.target; o; o = o->parent())
            if (o == window) {
                *life.live = false;
                break;
            }
    }
}

} // namespace DriveJobs

namespace DriveWorkers {

std::vector<torvel::WorkerThread*> running()
{
    std::vector<torvel::WorkerThread*> out;
    if (jobWorker)
        out.push_back(jobWorker.get());
    if (torvel::WorkerThread* releases = DriveReleases::instance().runningWorker())
        out.push_back(releases);
    return out;
}

void joined()
{
    jobWorker.reset();
    DriveReleases::instance().workerJoined();
}

} // namespace DriveWorkers

DriveReread::DriveReread(QObject* window, int owner, WindowDrive& drive, DriveJobs::Job read, Arrived arrived)
    : QObject(window), owner_(owner), drive_(drive), read_(std::move(read)), arrived_(std::move(arrived))
{
}

DriveReread::~DriveReread()
{
    if (live_)
        *live_ = false;
}

void DriveReread::start()
{
    if (!owed_)
        live_ = std::make_shared<std::atomic<bool>>(true);
    owed_ = true;
    if (!timer_)
        timer_ = startTimer(kRetryMs);
    tryRound();
}

void DriveReread::cancel()
{
    if (live_)
        *live_ = false;
    owed_ = false;
    out_ = 0;
    if (timer_)
        killTimer(timer_);
    timer_ = 0;
}

void DriveReread::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == timer_)
        tryRound();
}

void DriveReread::tryRound()
{
    // A round still on its way is waited for; a busy worker is asked again at the next tick.
    if (!owed_ || out_)
        return;
    out_ = DriveJobs::start(this, WM_DRIVE_REREAD, owner_, kLockWaitMs, drive_, [live = live_, read = read_] {
        if (!*live)
            throw TextError(QString());  // cancelled while it waited for the lock
        return read();
    });
}

bool DriveReread::event(QEvent* e)
{
    if (int(e->type()) != WM_DRIVE_REREAD)
        return QObject::event(e);
    const DriveJobs::Outcome o = DriveJobs::outcomeOf(*static_cast<const torvel::WorkerEvent*>(e));
    // An answer to a round that a cancel has passed over tells nothing any more.
    if (o.number != out_)
        return true;
    out_ = 0;
    if (o.status != DriveJobs::Status::Done)
        return true;  // the timer tries again
    cancel();
    // A window that had no drive yet works with the one this round read.
    if (!drive_.bound() && o.drive.known())
        drive_.drive = o.drive;
    arrived_(o.words);
    return true;
}
