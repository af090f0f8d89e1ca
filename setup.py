"""Builds the Python module depman with CMake: the same extension target as
the CMake build, in Release, then packaged with the files of python/depman."""

import os
import pathlib
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    """Configures the library with only the Python module on, builds it, and
    puts the extension where setuptools expects it."""

    def build_extension(self, ext):
        build_dir = pathlib.Path(self.build_temp).resolve() / "cmake"
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir),
                        "-DCMAKE_BUILD_TYPE=Release", "-DDEPMAN_BUILD_TESTS=OFF",
                        "-DDEPMAN_BUILD_EXAMPLES=OFF", "-DDEPMAN_BUILD_BENCH=OFF",
                        "-DDEPMAN_BUILD_PYTHON=ON", f"-DPython_EXECUTABLE={sys.executable}"],
                       check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2")
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "depman_python",
                        "-j", jobs], check=True)
        built = next((build_dir / "python" / "depman").glob("_depman*" + self.ext_suffix()))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        self.copy_file(str(built), str(target))

    def ext_suffix(self):
        import sysconfig
        return sysconfig.get_config_var("EXT_SUFFIX")


setup(
    packages=["depman"],
    package_dir={"": "python"},
    package_data={"depman": ["__init__.pyi", "py.typed"]},
    ext_modules=[CMakeExtension("depman._depman")],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
