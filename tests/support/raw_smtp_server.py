"""A loopback SMTP server that misbehaves on purpose, one connection at a time, without TLS or login.

--mode hang: answers nothing from the end of a message on.
--mode drop: closes the connection after the first bytes of a message, before its end.
It prints "PORT n" once it listens and runs until
its standard input closes.
"""
import argparse
import socket
import sys
import threading


def serve(connection, mode):
    with connection, connection.makefile("rb") as reader:
        def say(line):
            connection.sendall(line.encode() + b"\r\n")

        say("220 raw.test ESMTP")
        while True:
            line = reader.readline()
            if not line:
                return
            command = line.decode("latin-1").strip()
            verb = command.split(" ")[0].upper()
            if verb == "EHLO":
                say("250-raw.test")
                say("250 SIZE 10000000")
            elif verb == "QUIT":
                say("221 Bye")
                return
            elif verb == "DATA":
                say("354 End data with <CR><LF>.<CR><LF>")
                if mode == "drop":
                    reader.read(16)
                    connection.shutdown(socket.SHUT_RDWR)
                    return
                while reader.readline() not in (b".\r\n", b""):
                    pass
                if mode == "hang":
                    while reader.readline():
                        pass
                    return
            else:
                say("250 OK")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["hang", "drop"], required=True)
    options = parser.parse_args()
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen()

    def accept():
        while True:
            connection, _ = listener.accept()
            threading.Thread(target=serve, args=(connection, options.mode), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    print("PORT %d" % listener.getsockname()[1], flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
