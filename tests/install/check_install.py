#!/usr/bin/env python3
"""Checks of what Speckwork installs, its Debian package and its command line.

  check_install.py tree BUILD_DIR SOURCE_DIR
      cmake --install into a temporary prefix; the expected files are there;
      desktop-file-validate, appstreamcli validate --no-net and xmllint accept
      the desktop entry, the metainfo and the MIME package, which agree on one
      application id; update-mime-database on the prefix, then xdg-mime and
      GLib's gio name the pattern type for pattern data files and not for other
      files, other .dat files among them.
  check_install.py package BUILD_DIR
      cpack -G DEB on what the build folder installs; dpkg-deb -c lists the
      installed tree; Depends names the shared libraries dpkg-shlibdeps found,
      with versions.
  check_install.py command-line PROGRAM
      --help and --version print and end with status 0 without a display;
      Qt's options are taken out before the program reads the rest.
  check_install.py hints SOURCE_DIR
      a plain configure without Qt stops saying what to install and that
      -DSPECKWORK_GUI=OFF builds the command line alone; one that names no build
      type builds Release; scripts/run.sh without a display says so and how to
      run it under Xvfb, before it builds anything.

Every temporary folder is removed at the end.
"""

import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile

APP_ID = "io.github.speckwork.Speckwork"
MIME_TYPE = "application/x-speckwork-pattern"
ICON_SIZES = (16, 32, 48, 64, 128, 256)


class Failure(Exception):
    pass


def run(args, env=None, cwd=None, check=True, timeout=300):
    result = subprocess.run(args, env=env, cwd=cwd, capture_output=True, text=True,
                            timeout=timeout)
    if check and result.returncode != 0:
        raise Failure("%s failed (%d):\n%s%s" % (" ".join(args), result.returncode,
                                                result.stdout, result.stderr))
    return result


def expect(condition, message):
    if not condition:
        raise Failure(message)


def cache_value(build, name):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            match = re.match(r"%s:[A-Z]+=(.*)$" % re.escape(name), line.rstrip("\n"))
            if match:
                return match.group(1)
    return None


def project_version(build):
    return cache_value(build, "CMAKE_PROJECT_VERSION")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    expect(head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", "%s is no PNG" % path)
    return struct.unpack(">II", head[16:24])


def desktop_entry(path):
    entry = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                entry[key] = value
    return entry


def pattern_files(folder, source):
    """A real pattern data file under three names, and files that are none."""
    with open(os.path.join(source, "tests", "data", "heart.dat"), "rb") as f:
        pattern = f.read()
    expect(len(pattern) == 1025 and pattern[1024:] == b"\n"
           and max(pattern[:1024]) <= 8, "tests/data/heart.dat is no pattern data file")
    files = {
        "heart.dat": (pattern, True),
        "heart": (pattern, True),                    # no name to go by: the content
        "heart.pattern": (pattern, True),
        "random.dat": (bytes(random.Random(1025).randrange(256) for _ in range(1025)), False),
        "text.dat": (b"temperature 21.5\nhumidity 40\n", False),
        "notes.txt": (b"a list of things\n", False),
        "high-bytes": (b"\xff" * 1024 + b"\n", False),   # the line feed, but bytes above 8
        "no-line-feed": (pattern[:1024] + b"x", False),
    }
    for name, (data, _) in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return {name: is_pattern for name, (_, is_pattern) in files.items()}


def check_tree(build, source):
    work = tempfile.mkdtemp(prefix="speckwork-install-")
    try:
        prefix = os.path.join(work, "prefix")
        run(["cmake", "--install", build, "--prefix", prefix])
        share = os.path.join(prefix, "share")

        expected = [
            "bin/speckwork",
            "share/applications/%s.desktop" % APP_ID,
            "share/metainfo/%s.metainfo.xml" % APP_ID,
            "share/mime/packages/%s.xml" % APP_ID,
            "share/icons/hicolor/scalable/apps/%s.svg" % APP_ID,
            "share/man/man1/speckwork.1",
        ] + ["share/icons/hicolor/%dx%d/apps/%s.png" % (s, s, APP_ID) for s in ICON_SIZES]
        if cache_value(build, "speckwork-cli_BINARY_DIR") or os.path.exists(
                os.path.join(build, "src", "cli")):
            expected.append("bin/speckwork-cli")
            if os.path.exists(os.path.join(source, "data", "speckwork-cli.1")):
                expected.append("share/man/man1/speckwork-cli.1")
        installed = sorted(os.path.relpath(os.path.join(d, f), prefix)
                           for d, _, files in os.walk(prefix) for f in files)
        missing = [p for p in expected if p not in installed]
        expect(not missing, "not installed: %s\ninstalled: %s" % (missing, installed))
        unexpected = [p for p in installed if p not in expected]
        expect(not unexpected, "installed but not expected: %s" % unexpected)
        for program in (p for p in expected if p.startswith("bin/")):
            expect(os.access(os.path.join(prefix, program), os.X_OK), "%s is not executable" % program)
        for size in ICON_SIZES:
            path = os.path.join(share, "icons/hicolor/%dx%d/apps/%s.png" % (size, size, APP_ID))
            expect(png_size(path) == (size, size),
                   "%s is %dx%d" % ((path,) + png_size(path)))
        run(["xmllint", "--noout", os.path.join(share, "icons/hicolor/scalable/apps/%s.svg" % APP_ID)])
        for page in (p for p in expected if p.startswith("share/man/")):
            man = run(["man", "--warnings", "-l", os.path.join(prefix, page)],
                      env=dict(os.environ, MANWIDTH="80"))
            expect(os.path.basename(page)[:-2].upper() in man.stdout and not man.stderr.strip(),
                   "man %s: %s" % (page, man.stderr))

        # The desktop files, each by its own validator, and all on one id.
        desktop = os.path.join(share, "applications", "%s.desktop" % APP_ID)
        run(["desktop-file-validate", desktop])
        metainfo = os.path.join(share, "metainfo", "%s.metainfo.xml" % APP_ID)
        run(["appstreamcli", "validate", "--no-net", metainfo])
        mime_package = os.path.join(share, "mime", "packages", "%s.xml" % APP_ID)
        run(["xmllint", "--noout", mime_package])
        entry = desktop_entry(desktop)
        expect(entry.get("Exec") == "speckwork %f", "Exec=%s" % entry.get("Exec"))
        expect(entry.get("Icon") == APP_ID, "Icon=%s" % entry.get("Icon"))
        expect(entry.get("MimeType") == MIME_TYPE + ";", "MimeType=%s" % entry.get("MimeType"))
        with open(metainfo, encoding="utf-8") as f:
            meta = f.read()
        expect("<id>%s</id>" % APP_ID in meta, "metainfo id")
        expect('<launchable type="desktop-id">%s.desktop</launchable>' % APP_ID in meta,
               "metainfo launchable")
        expect("<mediatype>%s</mediatype>" % MIME_TYPE in meta, "metainfo media type")
        expect("/docs/screenshot.png</image>" in meta, "metainfo screenshot")
        version = project_version(build)
        expect(re.search(r'<release version="%s" date="\d{4}-\d\d-\d\d"' % re.escape(version), meta),
               "metainfo has no release entry for version %s" % version)
        with open(mime_package, encoding="utf-8") as f:
            expect('type="%s"' % MIME_TYPE in f.read(), "the MIME package names another type")

        # The file type as a desktop sees it: the prefix's database only.
        run(["update-mime-database", os.path.join(share, "mime")])
        expect(os.path.exists(os.path.join(share, "mime", MIME_TYPE + ".xml")),
               "update-mime-database wrote no %s.xml" % MIME_TYPE)
        files = os.path.join(work, "files")
        os.makedirs(files)
        home = os.path.join(work, "home")
        os.makedirs(os.path.join(home, "data"))
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        env.update({"XDG_DATA_DIRS": share + ":/usr/share",
                    "XDG_DATA_HOME": os.path.join(home, "data"),
                    "HOME": home})
        # xdg-mime, and GLib as file managers ask it: the content decides, so
        # another .dat (random bytes, a text) is no pattern.
        wrong = []
        for name, is_pattern in sorted(pattern_files(files, source).items()):
            path = os.path.join(files, name)
            found = run(["xdg-mime", "query", "filetype", path], env=env).stdout.strip()
            glib = run(["gio", "info", "-a", "standard::content-type", path], env=env).stdout
            glib = glib.split("standard::content-type:")[-1].strip()
            for asked, answer in (("xdg-mime", found), ("gio", glib)):
                if (answer == MIME_TYPE) != is_pattern:
                    wrong.append("%s %s: %s" % (asked, name, answer))
        expect(not wrong, "file types: %s" % "; ".join(wrong))
        # The same files without the package: only the package knows the type.
        env["XDG_DATA_DIRS"] = "/usr/share"
        found = run(["xdg-mime", "query", "filetype", os.path.join(files, "heart")],
                    env=env).stdout.strip()
        expect(found != MIME_TYPE, "the pattern type is known without the installed package")
        print("installed tree, desktop entry, metainfo and file type: OK")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def check_package(build):
    work = tempfile.mkdtemp(prefix="speckwork-package-")
    try:
        # The build folder's install rules into a staging folder, packed as CPack
        # packs them; CPack's own install step would first build every target.
        stage = os.path.join(work, "stage")
        run(["cmake", "--install", build, "--prefix", os.path.join(stage, "usr")])
        run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"),
             "-B", work, "-D", "CPACK_INSTALL_CMAKE_PROJECTS=",
             "-D", "CPACK_INSTALLED_DIRECTORIES=%s;." % stage], cwd=work)
        version = project_version(build)
        machine = run(["dpkg", "--print-architecture"]).stdout.strip()
        name = "speckwork_%s_%s.deb" % (version, machine)
        package = os.path.join(work, name)
        expect(os.path.exists(package), "no %s in %s" % (name, os.listdir(work)))

        listing = run(["dpkg-deb", "-c", package]).stdout
        paths = [line.split()[-1] for line in listing.splitlines() if line.strip()]
        staged = ["./" + os.path.relpath(os.path.join(d, f), stage)
                  for d, _, files in os.walk(stage) for f in files]
        missing = [path for path in staged if path not in paths]
        expect(not missing, "installed but not packed: %s" % missing)
        for path in ["./usr/bin/speckwork",
                     "./usr/share/applications/%s.desktop" % APP_ID,
                     "./usr/share/metainfo/%s.metainfo.xml" % APP_ID,
                     "./usr/share/mime/packages/%s.xml" % APP_ID,
                     "./usr/share/icons/hicolor/scalable/apps/%s.svg" % APP_ID,
                     "./usr/share/icons/hicolor/256x256/apps/%s.png" % APP_ID,
                     "./usr/share/man/man1/speckwork.1"]:
            expect(path in paths, "%s is not in the package:\n%s" % (path, listing))
        # Maintainer scripts would be needed for nothing: the MIME, desktop and
        # icon caches are updated by the triggers of the packages that own them.
        control = run(["dpkg-deb", "-I", package]).stdout
        expect("postinst" not in control and "postrm" not in control,
               "the package has maintainer scripts:\n" + control)

        fields = {field: run(["dpkg-deb", "-f", package, field]).stdout.strip()
                  for field in ("Package", "Version", "Architecture", "Depends")}
        expect(fields["Package"] == "speckwork" and fields["Version"] == version
               and fields["Architecture"] == machine, "control fields: %s" % fields)
        depends = fields["Depends"]
        # Computed: the libraries the programs link, each with the lowest version
        # that has the symbols they use; none of them is written in the build files.
        with open(os.path.join(build, "CPackConfig.cmake"), encoding="utf-8") as f:
            config = f.read()
        for library in ("libc6", "libqt6widgets6", "libqt6core6", "libstdc++6"):
            expect(re.search(r"(^|, )%s \(>= [^)]+\)" % re.escape(library), depends),
                   "Depends has no versioned %s: %s" % (library, depends))
            expect(library not in config, "%s is written in the CPack configuration" % library)
        expect("qt6-qpa-plugins" in depends, "Depends lacks Qt's platform plugins: " + depends)
        print("%s: %d files; Depends: %s" % (name, len(paths), depends))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def check_command_line(program):
    work = tempfile.mkdtemp(prefix="speckwork-args-")
    try:
        # No display at all, and the X platform asked for: a Qt application
        # made here would fail to start.
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update({"QT_QPA_PLATFORM": "xcb", "XDG_RUNTIME_DIR": work,
                    "ASAN_OPTIONS": "detect_leaks=0"})
        version = None
        for args, wanted in [(["--help"], "Usage: speckwork [OPTION]... [FILE]"),
                             (["-h"], "Usage: speckwork [OPTION]... [FILE]"),
                             (["--version"], "speckwork "),
                             (["heart.dat", "--version"], "speckwork "),
                             (["-style", "fusion", "--help"], "Usage: speckwork")]:
            result = run([program] + args, env=env, cwd=work, check=False, timeout=60)
            expect(result.returncode == 0 and result.stdout.startswith(wanted)
                   and result.stderr == "",
                   "speckwork %s: status %d, output %r, errors %r"
                   % (" ".join(args), result.returncode, result.stdout, result.stderr))
            if args == ["--version"]:
                version = result.stdout
        expect(re.fullmatch(r"speckwork \d+(\.\d+)+\n", version), "--version printed %r" % version)

        # After "--" a "--help" is a file name, so a window would be needed.
        result = run([program, "--", "--help"], env=env, cwd=work, check=False, timeout=60)
        expect(result.returncode != 0 and "Usage" not in result.stdout,
               "speckwork -- --help answered as --help: %r" % result.stdout)

        # Qt takes its own options out: what is left is refused by name.
        env["QT_QPA_PLATFORM"] = "offscreen"
        result = run([program, "-platform", "offscreen", "-style", "fusion", "--frobnicate"],
                     env=env, cwd=work, check=False, timeout=120)
        expect(result.returncode == 2
               and "speckwork: unknown option '--frobnicate'" in result.stderr
               and "-platform" not in result.stderr and "-style" not in result.stderr,
               "an unknown option: status %d, errors %r" % (result.returncode, result.stderr))
        print("--help, --version and Qt's options: OK")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def check_hints(source):
    work = tempfile.mkdtemp(prefix="speckwork-hints-")
    try:
        # Qt hidden from CMake, as on a machine without it.
        result = run(["cmake", "-S", source, "-B", os.path.join(work, "no-qt"),
                      "-DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON", "-DSPECKWORK_TESTS=OFF"],
                     check=False)
        said = " ".join(result.stderr.split())
        expect(result.returncode != 0 and "qt6-base-dev" in said
               and "-DSPECKWORK_GUI=OFF" in said and "Qt6Config.cmake" not in said,
               "configure without Qt: status %d, said %r" % (result.returncode, result.stderr))

        plain = os.path.join(work, "plain")
        run(["cmake", "-S", source, "-B", plain, "-DSPECKWORK_GUI=OFF", "-DSPECKWORK_TESTS=OFF"])
        expect(cache_value(plain, "CMAKE_BUILD_TYPE") == "Release",
               "a configure with no build type builds %r" % cache_value(plain, "CMAKE_BUILD_TYPE"))
        named = os.path.join(work, "named")
        run(["cmake", "-S", source, "-B", named, "-DSPECKWORK_GUI=OFF", "-DSPECKWORK_TESTS=OFF",
             "-DCMAKE_BUILD_TYPE=Debug"])
        expect(cache_value(named, "CMAKE_BUILD_TYPE") == "Debug", "a named build type was replaced")

        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        result = run(["bash", os.path.join(source, "scripts", "run.sh")], env=env, check=False,
                     timeout=30)
        expect(result.returncode == 1 and "no display" in result.stderr
               and "bash scripts/with-xvfb.sh bash scripts/run.sh" in result.stderr
               and result.stdout == "",
               "run.sh without a display: status %d, said %r%r"
               % (result.returncode, result.stdout, result.stderr))
        print("configure and start hints: OK")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    try:
        if len(sys.argv) == 4 and sys.argv[1] == "tree":
            check_tree(os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]))
        elif len(sys.argv) == 3 and sys.argv[1] == "package":
            check_package(os.path.abspath(sys.argv[2]))
        elif len(sys.argv) == 3 and sys.argv[1] == "command-line":
            check_command_line(os.path.abspath(sys.argv[2]))
        elif len(sys.argv) == 3 and sys.argv[1] == "hints":
            check_hints(os.path.abspath(sys.argv[2]))
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except (Failure, subprocess.TimeoutExpired, OSError) as error:
        print("FAIL: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
