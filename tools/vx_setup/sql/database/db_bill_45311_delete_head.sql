@BillID int
