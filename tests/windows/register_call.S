# The test host's way of calling an export as a Windows host does: EAX, EDX and ECX
# set, the stack parameters pushed in declaration order, callee-saved registers filled
# with markers. It records where ESP stood after the call and what EBX, ESI, EDI and
# EBP held, then puts ESP back itself, so that a thunk that removes the wrong number of
# bytes fails the test instead of the host.
#
#   struct RegisterCall {            offset
#       void* fn;                     0
#       uint32_t eax, edx, ecx;       4, 8, 12
#       const uint32_t* stack;        16   words, in the order they are pushed
#       uint32_t words;               20
#       uint32_t misalign;            24   words pushed first (a stack only 4-byte aligned)
#       int32_t espDelta;             28   ESP after the call minus ESP before the pushes
#       uint32_t ebx, esi, edi, ebp;  32, 36, 40, 44 after the call
#       uint32_t result;              48   EAX after the call
#   };
#   void quendra_register_call(struct RegisterCall*);   (cdecl)
    .text
    .globl _quendra_register_call
_quendra_register_call:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 8(%ebp), %ebx
    movl %ebx, rc_record
    movl %ebp, rc_frame
    movl 24(%ebx), %ecx
1:  testl %ecx, %ecx
    jz 2f
    pushl $0
    decl %ecx
    jmp 1b
2:  movl %esp, rc_before
    movl 16(%ebx), %esi
    movl 20(%ebx), %ecx
    xorl %edi, %edi
3:  cmpl %ecx, %edi
    jae 4f
    pushl (%esi,%edi,4)
    incl %edi
    jmp 3b
4:  movl 0(%ebx), %eax
    movl %eax, rc_target
    movl 4(%ebx), %eax
    movl 8(%ebx), %edx
    movl 12(%ebx), %ecx
    movl $0x0B0B0B0B, %ebx
    movl $0x05050505, %esi
    movl $0x0D0D0D0D, %edi
    movl $0x0E0E0E0E, %ebp
    call *rc_target
    movl %esp, rc_after
    movl %eax, rc_eax
    movl %ebx, rc_ebx
    movl %esi, rc_esi
    movl %edi, rc_edi
    movl %ebp, rc_ebp
    movl rc_frame, %ebp
    movl rc_record, %ebx
    movl rc_after, %eax
    subl rc_before, %eax
    movl %eax, 28(%ebx)
    movl rc_ebx, %eax
    movl %eax, 32(%ebx)
    movl rc_esi, %eax
    movl %eax, 36(%ebx)
    movl rc_edi, %eax
    movl %eax, 40(%ebx)
    movl rc_ebp, %eax
    movl %eax, 44(%ebx)
    movl rc_eax, %eax
    movl %eax, 48(%ebx)
    leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret

    .data
    .p2align 2
rc_record: .long 0
rc_frame:  .long 0
rc_before: .long 0
rc_after:  .long 0
rc_target: .long 0
rc_eax:    .long 0
rc_ebx:    .long 0
rc_esi:    .long 0
rc_edi:    .long 0
rc_ebp:    .long 0
