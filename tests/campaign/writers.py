"""The writers' cases: an appending writer killed part of the way, and two appending writers on one file.

Each function leaves the case's file at `path` and returns a writers' run (outcome.Run) that tells
whether the writers behaved: the killed one ended by the kill (or by itself, status 0), and of two
writers exactly one was refused at once, with status 1 and the line that says why, while the other
wrote to the end.
"""

import os
import shutil
import signal
import subprocess
import time

import faults
import outcome

LABEL = "md-acquire --update"
REFUSAL = "another writer has it open for writing"
POLL = 0.001  # seconds between looks at the file's size


def start(command, env):
    return subprocess.Popen(
        command,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE,
        stdin=subprocess.DEVNULL,
        env=env,
        start_new_session=True,
    )


def wait_for_growth(process, path, size):
    """Until the file at `path` holds `size` bytes; False when the writer ended first."""
    while os.path.getsize(path) < size:
        if process.poll() is not None:
            return False
        time.sleep(POLL)
    return True


def finish(process, timeout):
    """Waits for the writer, killing it after `timeout` seconds; its status, standard error and whether
    it hung."""
    try:
        _, err = process.communicate(timeout=timeout)
        return process.returncode, err.decode("utf-8", "replace"), False
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        _, err = process.communicate()
        return process.returncode, err.decode("utf-8", "replace"), True


def writer_run(verdict, status, signature="", stderr=""):
    return outcome.Run(LABEL, verdict, status, signature, "", stderr)


def judge_alone(status, stderr, hung):
    if hung:
        return writer_run("hang", status, stderr=stderr)
    verdict, crash = outcome.judge(status, False, stderr)
    if verdict == "ok" and status != 0:
        return writer_run("clash", status, f"the writer failed with status {status}", stderr)
    return writer_run(verdict, status, crash, stderr)


def kill_appending_writer(bin_dir, env, base, path, grow, timeout):
    """Appends to a copy of `base` with md-acquire --update and kills it by SIGKILL once the file has
    grown by `grow` bytes. The file's size then (where the events that must come back end) and the
    writer's run."""
    shutil.copyfile(base.path, path)
    process = start(faults.append_command(bin_dir, faults.APPEND_SEEDS["append-a"], path), env)
    if wait_for_growth(process, path, len(base.data) + grow):
        os.killpg(process.pid, signal.SIGKILL)
    status, stderr, hung = finish(process, timeout)
    run = judge_alone(0 if status == -signal.SIGKILL else status, stderr, hung)
    return os.path.getsize(path), run


def two_writers(bin_dir, env, base, path, pause, timeout):
    """Two md-acquire --update on a copy of `base`, "append-a" and "append-b". With `pause` None both
    start at once; otherwise the first is stopped (SIGSTOP) once the file has grown by `pause` bytes, the
    second runs to its end, and the first goes on. The base whose events the file must hold (the
    writer that was not refused, "append-a" when it cannot be told) and the writers' run."""
    shutil.copyfile(base.path, path)
    command = lambda name: faults.append_command(bin_dir, faults.APPEND_SEEDS[name], path)
    first = start(command("append-a"), env)
    if pause is None:
        second = start(command("append-b"), env)
        results = [finish(first, timeout), finish(second, timeout)]
    else:
        grown = wait_for_growth(first, path, len(base.data) + pause)
        if grown:
            os.killpg(first.pid, signal.SIGSTOP)
        second = start(command("append-b"), env)
        second_result = finish(second, timeout)
        if grown:
            os.killpg(first.pid, signal.SIGCONT)
        results = [finish(first, timeout), second_result]
    return judge_pair(results)


def judge_pair(results):
    """Exactly one writer wrote to its end and the other was refused with the line that says why."""
    names = ["append-a", "append-b"]
    for (status, stderr, hung), name in zip(results, names):
        verdict, crash = ("hang", "") if hung else outcome.judge(status, False, stderr)
        if verdict != "ok":
            return names[0], writer_run(verdict, status, crash, stderr)
    statuses = [status for status, _, _ in results]
    refused = [REFUSAL in stderr for _, stderr, _ in results]
    for winner in (0, 1):
        loser = 1 - winner
        if statuses[winner] == 0 and statuses[loser] == 1 and refused[loser]:
            return names[winner], writer_run("ok", 0)
    both = "both wrote" if statuses == [0, 0] else f"statuses {statuses[0]} and {statuses[1]}"
    return names[0], writer_run("clash", statuses[0], both, results[0][1] + results[1][1])
