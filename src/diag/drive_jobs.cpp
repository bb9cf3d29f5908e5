#include "drive_jobs.h"

#include <QPointer>
#include <QTimerEvent>
#include <atomic>
#include <deque>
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

    // waitTurn: the job queues behind the ones before it; otherwise it is refused (0) while any runs.
    quint32 begin(QObject* target, int message, int owner, int lockWaitMs, const WindowDrive& drive,
                  DriveJobs::Job job, std::shared_ptr<std::atomic<bool>> live, bool waitTurn)
    {
        if (!waitTurn && isBusy())
            return 0;
        quint32 number = ++last_;
        if (number == 0)  // 0 stands for no job
            number = ++last_;
        {
            std::lock_guard lock(mutex_);
            queue_.push_back({number, QPointer<QObject>(target), message, owner, lockWaitMs, drive, std::move(job),
                              std::move(live)});
        }
        // Also while a command runs: a start that finds the worker busy is run again once it is
        // done, so a job queued just as the last one ends is not left behind.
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
        for (;;) {
            Pending job;
            {
                std::lock_guard lock(mutex_);
                // The program ends: what still waits for its turn is not done.
                if (stopRequested())
                    queue_.clear();
                if (queue_.empty())
                    return;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            runJob(job);
        }
    }

private:
    struct Pending {
        quint32 number = 0;
        QPointer<QObject> target;
        int message = 0;
        int owner = 0;
        int lockWaitMs = 0;
        WindowDrive drive;
        DriveJobs::Job run;
        std::shared_ptr<std::atomic<bool>> live;
    };
    void runJob(Pending& job)
    {
        DriveJobs::Outcome out{job.number, DriveJobs::Status::Done, {}, {}};
        if (!*job.live) {
            // Its window closed while the job waited for its turn: nothing goes out for it.
            out.status = DriveJobs::Status::Failed;
        } else {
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
        torvel::postToWindow(job.target, job.message, qintptr(job.number), qintptr(out.status), out.text);
    }

    std::atomic<quint32> last_{0};
    std::mutex mutex_;
    std::deque<Pending> queue_;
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
    return worker().begin(target, message, owner, lockWaitMs, drive, std::move(job), lifeOf(target), false);
}

quint32 queue(QObject* target, int message, int owner, int lockWaitMs, const WindowDrive& drive, Job job)
{
    return worker().begin(target, message, owner, lockWaitMs, drive, std::move(job), lifeOf(target), true);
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

namespace {

// The outcome of a window's activation read, to its ActivationRead.
constexpr int WM_ACTIVATION_READ = 0x81B1;

} // namespace

ActivationRead::ActivationRead(QObject* window, int owner, WindowDrive& drive, Shown shown)
    : QObject(window), owner_(owner), drive_(drive), shown_(std::move(shown))
{
    setObjectName(QStringLiteral("ActivationRead"));
}

bool ActivationRead::outFor(const QObject* window)
{
    for (QObject* o : window->findChildren<QObject*>(QStringLiteral("ActivationRead"), Qt::FindDirectChildrenOnly))
        if (auto* read = dynamic_cast<ActivationRead*>(o); read && read->out())
            return true;
    return false;
}

void ActivationRead::run(DriveJobs::Job read)
{
    if (out_)
        return;
    // As long as the GUI thread's own hold would wait: the list that holds the line is the user's
    // too, and the window's values come after it.
    out_ = DriveJobs::queue(this, WM_ACTIVATION_READ, owner_, ComLockWaitMs(), drive_, std::move(read));
}

void ActivationRead::afterRead(std::function<void()> asked)
{
    asked_.push_back(std::move(asked));
    if (!out_ && !showing_)
        runAsked();
}

void ActivationRead::runAsked()
{
    // One at a time: what one of them asks may send a read again, and the rest wait for that too.
    const QPointer<ActivationRead> self = this;
    while (self && !out_ && !showing_ && !asked_.empty()) {
        const std::function<void()> next = std::move(asked_.front());
        asked_.pop_front();
        showing_ = true;  // what the user asks during its box waits for it
        next();
        if (self)
            showing_ = false;
    }
}

bool ActivationRead::event(QEvent* e)
{
    if (int(e->type()) != WM_ACTIVATION_READ)
        return QObject::event(e);
    const DriveJobs::Outcome o = DriveJobs::outcomeOf(*static_cast<const torvel::WorkerEvent*>(e));
    if (o.number != out_)
        return true;
    out_ = 0;
    // Guarded: what is shown may close the window, and this object with it.
    const QPointer<ActivationRead> self = this;
    showing_ = true;  // what the user asks during its box waits for it
    shown_(o);
    if (!self)
        return true;
    showing_ = false;
    runAsked();
    return true;
}
