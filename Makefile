# make package: cross-builds the tool for 32-bit Windows and puts the package
# directory, ready to copy to Windows or to zip, in dist/package/.
# make package-x64: the same for 64-bit Windows, in dist/package-x64/.
# make release: both packages as zip archives, an MSI of each and SHA256SUMS
# in dist/release/, reproducible and, with a certificate, signed
# (scripts/release.sh, docs/release.md).
# CMAKE_ARGS passes more cache settings to the configure step.
JOBS ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: package package-x64 release clean-package
package:
	$(MAKE) --no-print-directory assemble BUILD=$(or $(BUILD),build/win32-release) \
	  TOOLCHAIN=mingw-i686 DIST=dist/package
package-x64:
	$(MAKE) --no-print-directory assemble BUILD=$(or $(BUILD),build/win64-release) \
	  TOOLCHAIN=mingw-x86_64 DIST=dist/package-x64

# The signing variables are handed on by name (docs/release.md).
SIGN_VARIABLES = TAVO_SIGN_CERT TAVO_SIGN_KEY TAVO_SIGN_PKCS12 TAVO_SIGN_PASSWORD_FILE \
  TAVO_SIGN_TIMESTAMP_URL TAVO_SIGN_NAME TAVO_SIGN_URL SOURCE_DATE_EPOCH
release:
	$(foreach v,$(SIGN_VARIABLES),$(if $($(v)),$(v)='$($(v))')) JOBS=$(JOBS) \
	  CMAKE_ARGS='$(CMAKE_ARGS)' scripts/release.sh

.PHONY: assemble
assemble:
	cmake -S . -B $(BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/$(TOOLCHAIN).cmake \
	  -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build $(BUILD) --target demo_package tavo_msi -j $(JOBS)
	rm -rf $(DIST)
	mkdir -p $(DIST)
	cp -R $(BUILD)/demo-package/. $(DIST)/
	@echo "package: $(DIST)"

clean-package:
	rm -rf dist/package dist/package-x64 dist/release
