#!/usr/bin/env bash
# A local mail server for the demo: SMTP on 127.0.0.1:PORT that offers AUTH LOGIN without TLS,
# takes any password for the account "demo" and writes every message it gets to LOGFILE.
#   demo-mail.sh PORT LOGFILE
set -euo pipefail
PORT=$1
LOG=$2
exec /usr/bin/python3 - "$PORT" "$LOG" <<'PY'
import asyncio, sys
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

port, log = int(sys.argv[1]), sys.argv[2]

class Keep:
    async def handle_DATA(self, server, session, envelope):
        with open(log, "ab") as f:
            f.write(b"---- from %s to %s\n" % (envelope.mail_from.encode(), ", ".join(envelope.rcpt_tos).encode()))
            f.write(envelope.original_content or envelope.content)
            f.write(b"\n")
        print("demo mail: a message for", ", ".join(envelope.rcpt_tos), "is in", log, flush=True)
        return "250 OK"

def accept(server, session, envelope, mechanism, data):
    ok = isinstance(data, LoginPassword) and data.login == b"demo"
    return AuthResult(success=ok)

c = Controller(Keep(), hostname="127.0.0.1", port=port, auth_require_tls=False,
               authenticator=accept, server_hostname="orvanta-demo")
c.start()
print("demo mail: listening on 127.0.0.1:%d" % port, flush=True)
try:
    asyncio.get_event_loop().run_forever()
except KeyboardInterrupt:
    pass
finally:
    c.stop()
PY
