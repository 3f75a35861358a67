#!/usr/bin/env bash
# A Slurm batch job: one kestrune-mesh rank per node, each using every core Slurm gives
# it, writing one streamed file on a file system every node sees at the same path.
#
#   sbatch --nodes=8 docs/cluster/kestrune-mesh.sbatch mandelbox --grid 4000 --output /shared/box.ply
#
# The arguments are kestrune-mesh's; the --output file must be on the shared file
# system (its scratch files go beside it). The nodes need Debian's Open MPI
# (openmpi-bin, libopenmpi3) and kestrune-mesh installed at the same path.
#SBATCH --job-name=kestrune-mesh
#SBATCH --ntasks-per-node=1
#SBATCH --exclusive
#SBATCH --time=04:00:00
#SBATCH --output=kestrune-mesh-%j.log
set -euo pipefail
mesher=${KESTRUNE_MESH:-kestrune-mesh}
threads=${SLURM_CPUS_ON_NODE:-$(nproc)}
# mpirun takes the nodes and the task count from the allocation; each rank's threads
# spread over its node (no binding to one core).
exec mpirun --map-by ppr:1:node --bind-to none "$mesher" "$@" --threads "$threads"
