"""A loopback SMTP server for the tests: optional STARTTLS and login, and faults on demand.

Each message it accepts is written to the output folder as N.json: the envelope, the headers that matter, the
text body and every attachment (base64), decoded with Python's own e-mail parser. It prints "PORT n" once it
listens and runs until its standard input closes.
"""
import argparse
import asyncio
import base64
import email
import email.policy
import json
import os
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Handler:
    def __init__(self, options):
        self.options = options
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        if self.options.reject_from and self.count >= self.options.reject_from:
            return "554 5.7.1 Message refused by policy"
        if self.options.hang_after_data:
            await asyncio.sleep(self.options.hang_after_data)
        message = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "from": str(message["From"] or ""),
            "to": str(message["To"] or ""),
            "subject": str(message["Subject"] or ""),
            "message_id": str(message["Message-ID"] or ""),
            "body": "",
            "attachments": {},
            "crlf_only": b"\n" not in envelope.original_content.replace(b"\r\n", b""),
        }
        for part in message.walk():
            if part.is_multipart():
                continue
            if part.get_filename():
                record["attachments"][part.get_filename()] = base64.b64encode(part.get_payload(decode=True)).decode()
            elif part.get_content_type() == "text/plain":
                record["body"] = part.get_content()
        path = os.path.join(self.options.folder, "%d.json" % self.count)
        with open(path + ".part", "w") as out:
            json.dump(record, out)
        os.rename(path + ".part", path)
        return "250 Message accepted"


def authenticator(expected_user, expected_password):
    def check(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == expected_user \
            and auth_data.password.decode() == expected_password
        return AuthResult(success=ok, handled=False)
    return check


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--reject-from", type=int, default=0, help="refuse the Nth message and all after it")
    parser.add_argument("--hang-after-data", type=float, default=0, help="seconds to wait before answering DATA")
    options = parser.parse_args()

    settings = {}
    if options.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(options.cert, options.key)
        settings.update(tls_context=context, require_starttls=True)
    if options.user:
        settings.update(auth_required=True, authenticator=authenticator(options.user, options.password),
                        auth_require_tls=bool(options.cert))
    port = free_port()
    controller = Controller(Handler(options), hostname="127.0.0.1", port=port, **settings)
    controller.start()
    print("PORT %d" % port, flush=True)
    sys.stdin.read()
    controller.stop()


if __name__ == "__main__":
    main()
