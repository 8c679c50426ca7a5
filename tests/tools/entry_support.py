"""What the tests that enter a root through tools/buildroot-enter share."""

import subprocess


def private_mount_namespace():
    """The command that runs a command in a mount namespace of its own whose
    mounts reach no other; None where none can be made.  Inside a build root
    the top is no mount point, so its propagation cannot be set, but every
    mount there is private already."""
    for propagation in ("private", "unchanged"):
        argv = ["unshare", "--mount", "--propagation", propagation, "--"]
        if subprocess.run(argv + ["true"], capture_output=True).returncode == 0:
            return argv
    return None
