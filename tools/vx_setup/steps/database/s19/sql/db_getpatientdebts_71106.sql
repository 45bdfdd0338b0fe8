CREATE PROCEDURE GetPatientDebts(@PatientID integer, @TotalDebt money output, @PatDebt money output,
                                 @FizDebt money output)
AS
BEGIN
  declare @Now datetime
  set @Now = GetDate()
  set @PatDebt = dbo.GetPatientPatDebt(@PatientID, @Now)
  set @FizDebt = dbo.GetPatientFizDebt(@PatientID, @Now)
  set @TotalDebt = @PatDebt + @FizDebt
END
