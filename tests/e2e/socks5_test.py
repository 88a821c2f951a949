#!/usr/bin/env python3
"""End to end: posting to a real INN through a SOCKS5 proxy, Debian's
dante-server started here on loopback, without a login and with one. Plain, NNTPS and
STARTTLS runs (and one with three connections) to Host=localhost post files that decode byte for byte, the
name resolved by the proxy (dante's log names it); a server the proxy's
rules do not allow ends the run with "Proxy refused: connection not allowed
by ruleset", exit status 3, nothing posted. A second dante asks for a user
name and password (checked against the system's accounts: run as root, the
test adds a throwaway user with a random password and removes it at the
end; otherwise those rows are skipped): the right login posts, a wrong one
ends the run with "Proxy refused: the user name or password is wrong.", and
the password shows in none of the output, report, JSON report and LOGGIT.TXT.

  socks5_test.py PATH/TO/tidewell
Exit status 0 pass, 1 fail, 77 skipped (no INN, no danted: scripts/deps.sh)."""

import os
import random
import secrets
import shutil
import socket
import subprocess
import sys
import tempfile
import time

import e2e_support as e2e

GROUP = "tidewell.test"
TEST_CA = "/etc/news/test-ca.pem"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start_dante(directory, method):
    port = free_port()
    log = os.path.join(directory, f"danted-{method}.log")
    config = os.path.join(directory, f"danted-{method}.conf")
    with open(config, "w") as out:
        out.write(f"""logoutput: {log}
debug: 1
internal: 127.0.0.1 port = {port}
external: 127.0.0.1
socksmethod: {method}
clientmethod: none
user.privileged: root
user.unprivileged: nobody
client pass {{ from: 127.0.0.0/8 to: 0.0.0.0/0 }}
socks pass {{ from: 127.0.0.0/8 to: 127.0.0.1/32 log: connect }}
socks block {{ from: 0.0.0.0/0 to: 0.0.0.0/0 log: connect }}
""")
    daemon = subprocess.Popen(["danted", "-f", config, "-p", os.path.join(directory, f"danted-{method}.pid")],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(50):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return daemon, port, log
        except OSError:
            time.sleep(0.1)
    daemon.kill()
    e2e.skip("danted did not start")


def add_proxy_user():
    """A throwaway system account with a random password for dante's login
    check; None (with the reason printed) when not root."""
    if os.geteuid() != 0 or shutil.which("useradd") is None:
        print("  SKIP login rows: adding the proxy's user needs root (CI runs as root)")
        return None
    user = f"twsocks{os.getpid() % 100000}"
    password = secrets.token_hex(12)
    subprocess.run(["userdel", user], stderr=subprocess.DEVNULL, check=False)  # left by a killed run
    subprocess.run(["useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", user], check=True)
    subprocess.run(["chpasswd"], input=f"{user}:{password}\n", text=True, check=True)
    return user, password


def leaks(workspace, secret, *texts):
    """The places of a run's traces (output, reports, LOGGIT.TXT) that hold
    `secret`; the configuration file holds it by design."""
    found = [f"output {i}" for i, text in enumerate(texts) if secret in text]
    for name in os.listdir(workspace.root):
        path = workspace.path(name)
        if os.path.isfile(path) and not name.endswith(".ini"):
            with open(path, "rb") as trace:
                if secret.encode() in trace.read():
                    found.append(name)
    return found


def main():
    program = sys.argv[1]
    e2e.require_news_server()
    e2e.require_program(program)
    if shutil.which("danted") is None:
        e2e.skip("no danted (dante-server); scripts/deps.sh installs it")
    directory = tempfile.mkdtemp(prefix="tidewell-dante-")
    daemons = []
    account = add_proxy_user()
    try:
        daemon, port, log = start_dante(directory, "none")
        daemons.append(daemon)
        proxy = f"socks5://127.0.0.1:{port}"
        ca = {"TLSCAFile": TEST_CA}
        cases = [
            ("plain", {"Host": "localhost", "Proxy": proxy}, None),
            ("tls", {"Host": "localhost", "Encryption": "TLS", "Proxy": proxy, **ca}, None),
            ("starttls", {"Host": "localhost", "Encryption": "STARTTLS", "Proxy": proxy, **ca}, None),
            ("several", {"Host": "localhost", "FastPosting": "TRUE", "Connections": "3", "Proxy": proxy}, None),
            ("ruleset", {"Host": "127.0.0.2", "Proxy": proxy}, "Proxy refused: connection not allowed by ruleset"),
        ]
        logs = [log]
        secret = None
        if account is not None:
            user, secret = account
            daemon, port, log = start_dante(directory, "username")
            daemons.append(daemon)
            logs.append(log)
            traces = {"Logging": "TRUE", "JsonReport": "TRUE"}
            cases += [
                ("login", {"Host": "localhost", "Proxy": f"socks5://{user}:{secret}@127.0.0.1:{port}", **traces}, None),
                ("wrong-login", {"Host": "localhost", "Proxy": f"socks5://{user}:x{secret}@127.0.0.1:{port}", **traces},
                 "Proxy refused: the user name or password is wrong."),
            ]
        run_cases(program, cases, logs, secret)
    finally:
        for daemon in daemons:
            daemon.terminate()
            daemon.wait(timeout=10)
        if account is not None:
            subprocess.run(["userdel", account[0]], check=False)
        shutil.rmtree(directory, ignore_errors=True)


def run_cases(program, cases, logs, secret):
    checks = e2e.Checks()
    context = ""
    for name, settings, reason in cases:
        print(f"  {name}")
        failures = len(checks.failures)
        workspace = e2e.Workspace(f"e2e-socks5-{name}")
        prefix = e2e.unique_prefix(f"socks5-{name}")
        contents = {"SMALL.BIN": random.Random(name).randbytes(3000)}
        for file, data in contents.items():
            workspace.write(file, data)
        e2e.write_ini(workspace.path("e2e.ini"), {
            "Username": "tester", "Password": "secret", "From": "Tidewell Test <e2e@tidewell.invalid>",
            "Subject": prefix, "Directory": workspace.source, "Newsgroup": GROUP, "ShowCount": "FALSE",
            **settings,
        })
        before = e2e.high_water(GROUP)
        rc, out, err = e2e.run_tidewell(program, workspace, "e2e.ini", timeout=300)
        report = e2e.read_report(workspace) or ""
        articles = e2e.fetch(GROUP, before, prefix, workspace.fetched)
        if reason is None:
            checks.equal(rc, 0, f"{name}: exit status")
            decoded = e2e.uudecode([os.path.join(workspace.fetched, f"{n}.art") for n, _, _ in articles],
                                   workspace.decoded)
            path = os.path.join(workspace.decoded, "small.bin")
            if checks.expect(os.path.exists(path), f"{name}: small.bin decoded (got {decoded})"):
                with open(path, "rb") as result:
                    checks.expect(result.read() == contents["SMALL.BIN"], f"{name}: decodes byte for byte")
        else:
            checks.equal(rc, 3, f"{name}: exit status")
            checks.expect(f"! {reason}" in err and reason in report, f"{name}: the proxy's reason is named")
            checks.equal(articles, [], f"{name}: articles posted")
        if secret is not None:
            checks.equal(leaks(workspace, secret, out, err), [], f"{name}: traces holding the proxy's password")
        if settings.get("Logging") == "TRUE":
            traces = sorted(n for n in os.listdir(workspace.root) if n == "LOGGIT.TXT" or n.endswith(".json"))
            checks.equal(traces, ["LOGGIT.TXT", "Report01.json"], f"{name}: traces looked through")
        if len(checks.failures) > failures:
            context += e2e.outcome_context(rc, out, err, report) + f"\n--- kept: {workspace.root}\n"
        else:
            workspace.remove()
    for log in logs:
        with open(log, errors="replace") as text:
            checks.expect("host localhost.119" in text.read(),
                          f"the proxy resolved the name ({os.path.basename(log)} names it)")
    checks.finish(context)


if __name__ == "__main__":
    main()
