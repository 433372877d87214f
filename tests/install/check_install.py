#!/usr/bin/env python3
"""Checks of what Speckwork installs, its Debian package and its command line.

  check_install.py tree BUILD_DIR SOURCE_DIR
      cmake --install into a temporary prefix; the expected files are there;
      desktop-file-validate, appstreamcli validate --no-net and xmllint accept
      the desktop entry, the metainfo (--pedantic, with debian/changelog's
      release) and the MIME package, which agree on one application id;
      update-mime-database on the prefix, then xdg-mime and GLib's gio name the
      pattern type for pattern data files and not for other files, other .dat
      files among them.
  check_install.py debian SOURCE_DIR
      scripts/package.sh --source builds the binary and the source package from a
      clean copy with dpkg-buildpackage; lintian --fail-on error,warning passes
      both; the package holds the installed tree, compressed manual pages, the
      copyright and changelog, the metainfo of the changelog's release; Depends
      names the shared libraries dpkg-shlibdeps found (libpng among them), with
      versions. Then, as root, in a throwaway view of this machine (an overlay
      of / on a memory file system, in mount, PID and network namespaces of its
      own: throwaway_root.py), dpkg -i speckwork_*.deb,
      both programs run from it (speckwork-cli on the golden files, speckwork on
      Xvfb), and apt-get purge leaves no file behind; the machine's own dpkg
      state and files are the same before and after. Without root that part is
      skipped (status 77).
  check_install.py throwaway PACKAGE SOURCE_DIR VERSION
      that install, run and purge alone, on a package made already.
  check_install.py installed PACKAGE SOURCE_DIR VERSION
      the same inside the throwaway view; refused anywhere else.
  check_install.py command-line PROGRAM
      --help and --version print and end with status 0 without a display;
      Qt's options are taken out before the program reads the rest.
  check_install.py hints SOURCE_DIR
      a plain configure without Qt stops saying what to install and that
      -DSPECKWORK_GUI=OFF builds the command line alone, naming every library
      it needs; without giflib, libpng, FreeType and fontconfig, or libcurl and
      nlohmann-json it names
      their packages; one that names no build type builds Release;
      scripts/run.sh without a display says so, what to install and how to run
      it under Xvfb, before it builds anything.

Every temporary folder is removed at the end.
"""

import datetime
import gzip
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile

import throwaway_root

APP_ID = "io.github.speckwork.Speckwork"
MIME_TYPE = "application/x-speckwork-pattern"
ICON_SIZES = (16, 32, 48, 64, 128, 256)


# CTest's SKIP_RETURN_CODE of the install checks.
SKIPPED = 77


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
            expect("Speckwork %s" % project_version(build) in man.stdout,
                   "man %s does not name version %s" % (page, project_version(build)))

        # The desktop files, each by its own validator, and all on one id.
        desktop = os.path.join(share, "applications", "%s.desktop" % APP_ID)
        run(["desktop-file-validate", desktop])
        metainfo = os.path.join(share, "metainfo", "%s.metainfo.xml" % APP_ID)
        version, day = changelog_release(source)
        expect(project_version(build) == version,
               "the build's version %s is not debian/changelog's %s" % (project_version(build), version))
        check_metainfo(metainfo, version, day)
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


def changelog_release(source):
    """The version and day (YYYY-MM-DD) of debian/changelog's first entry, as dpkg reads them."""
    changelog = os.path.join(source, "debian", "changelog")
    fields = {}
    for field in ("Version", "Timestamp"):
        fields[field] = run(["dpkg-parsechangelog", "-l", changelog, "--show-field", field]).stdout.strip()
    day = datetime.datetime.fromtimestamp(int(fields["Timestamp"]), datetime.timezone.utc)
    return fields["Version"], day.strftime("%Y-%m-%d")


def check_metainfo(path, version, day):
    run(["appstreamcli", "validate", "--pedantic", "--no-net", path])
    with open(path, encoding="utf-8") as f:
        meta = f.read()
    releases = re.findall(r'<release version="([^"]*)" date="([^"]*)"', meta)
    expect(releases and releases[0] == (version, day),
           "metainfo's newest release is %s, debian/changelog's %s %s" % (releases[:1], version, day))
    expect("<project_license>MIT</project_license>" in meta, "metainfo names no MIT project licence")


def file_tree(roots):
    """Every file and link under the roots (not the folders), with a link's target."""
    found = set()
    for root in roots:
        for folder, _, files in os.walk(root):
            for name in files:
                path = os.path.join(folder, name)
                found.add((path, os.readlink(path) if os.path.islink(path) else ""))
    return found


def host_state(package):
    """What the machine's own dpkg says of speckwork, and which of the package's
    files are on the machine: neither may change when the package is installed and
    purged in the throwaway view."""
    status = run(["dpkg-query", "-W", "-f=${db:Status-Abbrev} ${Version}", "speckwork"], check=False)
    listing = run(["dpkg-deb", "-c", package]).stdout
    files = [line.split()[5][1:] for line in listing.splitlines()
             if line.strip() and line[0] in "-l"]
    return (status.returncode, status.stdout.strip()), sorted(p for p in files if os.path.lexists(p))


def check_installed(package, source, version):
    """The package installed, run and purged in a throwaway view of this machine.

    A clean root (debootstrap, then Qt and its dependencies) would fetch and
    unpack a whole system on every run, minutes past what the test command may
    take on two cores. The machine has the package's dependencies already
    (scripts/setup.sh), so the package goes onto the machine as it is, but seen
    through an overlay whose writes land in memory, in namespaces that vanish with
    the test however it ends (throwaway_root.py): the machine's dpkg database and
    files never change, which is checked here as well.
    """
    before = host_state(package)
    inside = throwaway_root.run(
        [sys.executable, os.path.abspath(__file__), "installed", package, source, version],
        shown=[os.path.dirname(package), source], timeout=1500,
        env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    after = host_state(package)
    expect(after == before, "the machine's own speckwork changed: before %s, after %s"
           % (before, after))
    expect(inside.returncode == 0, "in the throwaway view (status %d):\n%s%s"
           % (inside.returncode, inside.stdout, inside.stderr))
    print(inside.stdout, end="")


def check_installed_here(package, source, version):
    """dpkg -i PACKAGE, both programs run from it, apt-get purge; run by
    check_installed as the first process of the throwaway view's PID namespace,
    and refused anywhere else."""
    expect(os.getpid() == 1, "installing runs only in the throwaway view (check_installed)")
    apt = ["apt-get", "-y", "-q", "--no-download", "-o", "Acquire::Retries=0",
           "-o", "DPkg::Lock::Timeout=60"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    # A speckwork of the machine's own goes first (in the view only), so the
    # package is the one installed and nothing of the other stays behind.
    status = run(["dpkg-query", "-W", "-f=${Status}", "speckwork"], check=False).stdout
    if "installed" in status.split():
        run(apt + ["purge", "speckwork"], env=env, timeout=600)
    # What counts as left behind is a new file that the package listed or that
    # carries its name.
    roots = ["/usr", "/etc", "/opt", "/var/lib", "/srv"]
    before = file_tree(roots)
    # dpkg itself: it never downloads, and the network namespace has no network;
    # the dependencies are on the machine already (scripts/setup.sh).
    run(["dpkg", "-i", package], env=env, timeout=900)
    files = [line for line in run(["dpkg", "-L", "speckwork"]).stdout.splitlines()
             if os.path.isfile(line)]
    # The file type is in the system's MIME database once the trigger ran.
    expect(os.path.exists("/usr/share/mime/%s.xml" % MIME_TYPE),
           "the installed file type is not in /usr/share/mime")
    for program in ("/usr/bin/speckwork", "/usr/bin/speckwork-cli"):
        expect(program in files, "%s is not installed" % program)
    # Both programs from the installed package, on the system's libraries.
    for program in ("speckwork", "speckwork-cli"):
        result = run(["/usr/bin/" + program, "--version"], env=env)
        expect(result.stdout == "%s %s\n" % (program, version),
               "installed %s --version: %r" % (program, result.stdout))
    work = tempfile.mkdtemp(prefix="speckwork-installed-")
    try:
        data = os.path.join(source, "tests", "data")
        result = run(["/usr/bin/speckwork-cli", "counts", os.path.join(data, "example.png")])
        with open(os.path.join(data, "example-counts.txt"), encoding="utf-8") as f:
            expect(result.stdout == f.read(), "installed speckwork-cli counts: %r" % result.stdout)
        run(["/usr/bin/speckwork-cli", "convert", os.path.join(data, "example.dat"),
             os.path.join(work, "pair")])
        for suffix in (".txt", ".dat"):
            with open(os.path.join(work, "pair" + suffix), "rb") as made, \
                    open(os.path.join(data, "example" + suffix), "rb") as golden:
                expect(made.read() == golden.read(), "installed speckwork-cli convert: pair%s" % suffix)
        # The window program on an X server through the platform plugin the
        # package depends on: Qt starts, then the program refuses the option.
        xvfb = os.path.join(source, "scripts", "with-xvfb.sh")
        result = run(["bash", xvfb, "/usr/bin/speckwork", "-platform", "xcb", "--frobnicate"],
                     env=dict(env, XDG_RUNTIME_DIR=work), check=False, timeout=120)
        expect(result.returncode == 2
               and "speckwork: unknown option '--frobnicate'" in result.stderr,
               "installed speckwork on Xvfb: status %d, errors %r" % (result.returncode, result.stderr))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    run(apt + ["purge", "speckwork"], env=env, timeout=600)
    status = run(["dpkg-query", "-W", "-f=${Status}", "speckwork"], check=False).stdout
    expect(status == "" or status.endswith(" not-installed"), "after the purge dpkg says: %s" % status)
    expect(files, "dpkg -L listed no files")
    left = sorted(path for path, _ in file_tree(roots) - before
                  if path in files or "speckwork" in path.lower())
    expect(not left, "left behind after the purge: %s" % left)
    print("installed, both programs ran, purged leaving nothing (in a throwaway view)")


def check_debian(source):
    work = tempfile.mkdtemp(prefix="speckwork-debian-")
    try:
        # The package as scripts/package.sh makes it, and the source package.
        output = os.path.join(work, "out")
        run(["bash", os.path.join(source, "scripts", "package.sh"), "--source", "--output", output],
            timeout=1800)
        version, day = changelog_release(source)
        machine = run(["dpkg", "--print-architecture"]).stdout.strip()
        package = os.path.join(output, "speckwork_%s_%s.deb" % (version, machine))
        dsc = os.path.join(output, "speckwork_%s.dsc" % version)
        expect(os.path.exists(package) and os.path.exists(dsc), "made: %s" % os.listdir(output))

        # lintian leaves a scratch file of its own in TMPDIR: give it the test's folder.
        scratch = os.path.join(work, "lintian-tmp")
        os.mkdir(scratch)
        lintian = run(["lintian", "--fail-on", "error,warning", "--display-info", package, dsc],
                      env=dict(os.environ, TMPDIR=scratch), check=False, timeout=900)
        expect(lintian.returncode == 0, "lintian:\n%s%s" % (lintian.stdout, lintian.stderr))

        listing = run(["dpkg-deb", "-c", package]).stdout
        paths = [line.split()[5] for line in listing.splitlines() if line.strip()]
        for path in ["./usr/bin/speckwork", "./usr/bin/speckwork-cli",
                     "./usr/share/applications/%s.desktop" % APP_ID,
                     "./usr/share/metainfo/%s.metainfo.xml" % APP_ID,
                     "./usr/share/mime/packages/%s.xml" % APP_ID,
                     "./usr/share/icons/hicolor/scalable/apps/%s.svg" % APP_ID,
                     "./usr/share/man/man1/speckwork.1.gz", "./usr/share/man/man1/speckwork-cli.1.gz",
                     "./usr/share/doc/speckwork/copyright", "./usr/share/doc/speckwork/changelog.gz"] + \
                ["./usr/share/icons/hicolor/%dx%d/apps/%s.png" % (s, s, APP_ID) for s in ICON_SIZES]:
            expect(path in paths, "%s is not in the package:\n%s" % (path, listing))
        # Maintainer scripts would be needed for nothing: the MIME, desktop and
        # icon caches are updated by the triggers of the packages that own them.
        control = run(["dpkg-deb", "-I", package]).stdout
        expect("postinst" not in control and "postrm" not in control,
               "the package has maintainer scripts:\n" + control)

        fields = {field: run(["dpkg-deb", "-f", package, field]).stdout.strip()
                  for field in ("Package", "Version", "Architecture", "Depends", "Maintainer")}
        expect(fields["Package"] == "speckwork" and fields["Version"] == version
               and fields["Architecture"] == machine, "control fields: %s" % fields)
        expect(re.fullmatch(r"[^<>]+ <[^@<>\s]+@[^@<>\s]+>", fields["Maintainer"]),
               "Maintainer is no name and address: %s" % fields["Maintainer"])
        # Computed by dpkg-shlibdeps: the shared libraries the programs link, each
        # with the lowest version that has the symbols they use; none is written
        # in debian/control. libpng among them: speckwork-cli is not linked whole.
        with open(os.path.join(source, "debian", "control"), encoding="utf-8") as f:
            control_file = f.read()
        depends = fields["Depends"]
        for library in ("libc6", "libqt6widgets6", "libqt6core6", "libstdc++6", "libpng16-16"):
            expect(re.search(r"(^|, )%s \(>= [^)]+\)" % re.escape(library), depends),
                   "Depends has no versioned %s: %s" % (library, depends))
            expect(library not in control_file, "%s is written in debian/control" % library)
        expect("qt6-qpa-plugins" in depends, "Depends lacks Qt's platform plugins: " + depends)
        expect("fonts-ipafont-gothic" in depends, "Depends lacks a Japanese font: " + depends)

        unpacked = os.path.join(work, "unpacked")
        run(["dpkg-deb", "-x", package, unpacked])
        for program in ("speckwork", "speckwork-cli"):
            dynamic = run(["readelf", "--dynamic", os.path.join(unpacked, "usr", "bin", program)]).stdout
            expect("Shared library: [libc.so.6]" in dynamic,
                   "%s is not linked against the shared C library" % program)
        dynamic = run(["readelf", "--dynamic", os.path.join(unpacked, "usr", "bin", "speckwork-cli")]).stdout
        expect("Shared library: [libpng16.so.16]" in dynamic, "speckwork-cli has its own libpng")
        check_metainfo(os.path.join(unpacked, "usr", "share", "metainfo", "%s.metainfo.xml" % APP_ID),
                       version, day)
        for page in ("speckwork", "speckwork-cli"):
            with gzip.open(os.path.join(unpacked, "usr/share/man/man1/%s.1.gz" % page), "rt",
                           encoding="utf-8") as f:
                head = f.readline()
            expect('"Speckwork %s"' % version in head, "%s.1: %s" % (page, head))

        if os.geteuid() != 0:
            print("SKIP: installing the package needs root; built and checked %s" % package)
            return SKIPPED
        check_installed(package, source, version)
        print("%s: lintian clean, installed, both programs ran, purged leaving nothing; Depends: %s"
              % (os.path.basename(package), depends))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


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
        # Every library the command line alone links, as its hint names them.
        needs = ("a C++ compiler, CMake, libpng, giflib, FreeType, fontconfig, zlib, zstd, "
                 "libcurl and nlohmann-json")
        expect(result.returncode != 0 and "qt6-base-dev" in said
               and "-DSPECKWORK_GUI=OFF" in said and needs in said
               and "Qt6Config.cmake" not in said,
               "configure without Qt: status %d, said %r" % (result.returncode, result.stderr))

        # giflib and libpng hidden the same way: the configure names their packages.
        for package, debian in (("GIF", "libgif-dev"), ("PNG", "libpng-dev"),
                                ("zstd", "zlib1g-dev libzstd-dev")):
            result = run(["cmake", "-S", source, "-B", os.path.join(work, "no-" + package),
                          "-DCMAKE_DISABLE_FIND_PACKAGE_%s=ON" % package, "-DSPECKWORK_GUI=OFF",
                          "-DSPECKWORK_TESTS=OFF"], check=False)
            said = " ".join(result.stderr.split())
            expect(result.returncode != 0 and ("apt-get install " + debian) in said
                   and "Could NOT find" not in said,
                   "configure without %s: status %d, said %r"
                   % (package, result.returncode, result.stderr))
        # FreeType and fontconfig hidden the same way, one at a time: either missing
        # names both packages.
        for package in ("Freetype", "Fontconfig"):
            result = run(["cmake", "-S", source, "-B", os.path.join(work, "no-" + package),
                          "-DCMAKE_DISABLE_FIND_PACKAGE_%s=ON" % package, "-DSPECKWORK_GUI=OFF",
                          "-DSPECKWORK_TESTS=OFF"], check=False)
            said = " ".join(result.stderr.split())
            expect(result.returncode != 0
                   and "apt-get install libfreetype-dev libfontconfig-dev" in said
                   and "Could NOT find" not in said,
                   "configure without %s: status %d, said %r"
                   % (package, result.returncode, result.stderr))

        # libcurl and nlohmann-json likewise: either missing names both packages.
        for package in ("CURL", "nlohmann_json"):
            result = run(["cmake", "-S", source, "-B", os.path.join(work, "no-" + package),
                          "-DCMAKE_DISABLE_FIND_PACKAGE_%s=ON" % package, "-DSPECKWORK_GUI=OFF",
                          "-DSPECKWORK_TESTS=OFF"], check=False)
            said = " ".join(result.stderr.split())
            expect(result.returncode != 0
                   and "apt-get install libcurl4-openssl-dev nlohmann-json3-dev" in said
                   and "Could NOT find" not in said,
                   "configure without %s: status %d, said %r"
                   % (package, result.returncode, result.stderr))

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
               and "apt-get install xvfb x11-utils" in result.stderr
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
        elif len(sys.argv) == 3 and sys.argv[1] == "debian":
            return check_debian(os.path.abspath(sys.argv[2]))
        elif len(sys.argv) == 5 and sys.argv[1] == "installed":
            check_installed_here(*(os.path.abspath(a) for a in sys.argv[2:4]), sys.argv[4])
        elif len(sys.argv) == 5 and sys.argv[1] == "throwaway":
            check_installed(*(os.path.abspath(a) for a in sys.argv[2:4]), sys.argv[4])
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
