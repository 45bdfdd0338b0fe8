CREATE PROCEDURE GetPatientDebts(@PatientID integer, @TotalDebt money output, @PatDebt money output,
                                 @FizDebt money output)
AS
BEGIN
  set @PatDebt = dbo.GetPatientPatDebt(@PatientID)
  set @FizDebt = dbo.GetPatientFizDebt(@PatientID)
  set @TotalDebt = @PatDebt + @FizDebt
END
