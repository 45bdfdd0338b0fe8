@BillDetID int,
@MainPaymentsID int,
@TranAmount Money
